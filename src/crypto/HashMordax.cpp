/*
 * Hashes a message to 16 bytes by chaining it through the Mordax cipher, under a key that the
 * message's own first bytes help to make. A starting Update builds Schedule and State, the blocks
 * then pass through State one after another, and a finishing Update stirs State before Digest
 * copies it out. Both members carry over between Updates, so the first must pass start, and Digest
 * belongs after the one that passes finish.
 */
#include "crypto/HashMordax.h"

#include <cstring>
#include <stdexcept>

#include "core/SecureZero.h"
#include "crypto/tables.h"

namespace quenzel::crypto {

namespace {

void SubstituteAll(uint8_t state[16], const std::array<uint8_t, 256>& box) {
    for (int i = 0; i < 16; ++i) {
        state[i] = box[state[i]];
    }
}

}  // namespace

THashMordax::THashMordax(int rounds) : Rounds(rounds) {
    // The starting Update rewrites State[k] in round k, so a 17th round would run past the 16
    // bytes of State.
    if (rounds < 0 || rounds > 16) {
        throw std::invalid_argument("hash rounds must lie between 0 and 16");
    }
}

THashMordax::~THashMordax() {
    core::SecureZeroObject(State);
    core::SecureZeroObject(Schedule);
}

void THashMordax::Update(const uint8_t* data, int64_t length, bool start, bool finish) {
    if (length < 0) {
        length = 0;
    }
    if (start) {
        uint8_t buffer[64];
        for (int i = 0; i < 16; ++i) {
            const uint32_t w = HashInitWords[i];
            for (int b = 0; b < 4; ++b) {
                buffer[4 * i + b] = static_cast<uint8_t>(w >> (8 * b));
            }
        }
        // Up to 16 message bytes replace the front of the key. data does not advance, so the
        // chaining below takes the same bytes again as input.
        if (length > 0) {
            std::memcpy(buffer, data, static_cast<size_t>(length < 16 ? length : 16));
        }
        Schedule.SetKey(buffer);
        std::memcpy(State, buffer + 48, 16);
        core::SecureZeroObject(buffer);
        SubstituteAll(State, HashTable1);
        for (int k = 0; k < Rounds; ++k) {
            Schedule.DecryptBlock(State);
            for (int repeat = 0; repeat < 16; ++repeat) {
                State[k] = HashTable2[State[k]];
            }
        }
    }
    uint8_t chain[16];
    std::memcpy(chain, State, 16);
    while (length >= 16) {
        for (int i = 0; i < 16; ++i) {
            State[i] = static_cast<uint8_t>(data[i] ^ chain[i]);
        }
        SubstituteAll(State, HashTable3);
        Schedule.EncryptBlock(State);
        std::memcpy(chain, State, 16);
        data += 16;
        length -= 16;
    }
    // A 5-byte tail overwrites State[0..4] and leaves the chain's bytes in the other 11. The tail
    // is closed at once, so an Update that others follow must hold whole blocks to match a
    // one-shot hash.
    if (length > 0) {
        // Substitution before the XOR here, the other way round from full blocks.
        std::memcpy(State, data, static_cast<size_t>(length));
        SubstituteAll(State, HashTable4);
        for (int i = 0; i < 16; ++i) {
            State[i] ^= chain[i];
        }
        Schedule.EncryptBlock(State);
    }
    core::SecureZeroObject(chain);
    if (finish) {
        SubstituteAll(State, HashTable5);
        for (int k = 0; k < Rounds; ++k) {
            Schedule.EncryptBlock(State);
        }
    }
}

void THashMordax::Digest(uint8_t output[DigestSize]) const {
    std::memcpy(output, State, 16);
}

void THashMordax::HashOnce(const uint8_t* data, int64_t length, int rounds,
                           uint8_t output[DigestSize]) {
    THashMordax hash(rounds);
    hash.Update(data, length, true, true);
    hash.Digest(output);
}

}  // namespace quenzel::crypto
