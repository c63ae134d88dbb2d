/*
 * Turns a password into two 64-byte blocks, an 8-byte tag and a prepared generator, all held in
 * one process-wide object. Each step of DeriveCurrentKey feeds the next: the password gives a, a
 * digest of a's stretched stream re-keys a's generator to give b, and the same round on b replaces
 * b. KeyBlock and the generator base come from a, IvMask and the tag from the final b. The stretch
 * buffer is shared, so two derivations must not run at once.
 */
#include "encipher/CurrentKey.h"

#include <cstring>

#include "core/SecureZero.h"
#include "crypto/HashMordax.h"
#include "platform/SecretPages.h"

namespace quenzel::encipher {

using crypto::THashMordax;
using crypto::TZORVEK;

namespace {

constexpr int kStretch = 16384;

// Expands key into 16 KiB and condenses it into a 16-byte digest.
void StretchAndHash(const uint8_t key[64], uint8_t* stretch, uint8_t digest[16]) {
    auto g = TZORVEK::CreateFromKey(key, 64, false, 8192);
    g.FillBytes(stretch, kStretch);
    THashMordax::HashOnce(stretch, kStretch, 5, digest);
}

void RekeyedBlock(const uint8_t key[64], int warmUp, const uint8_t digest[16], uint8_t out[64]) {
    auto g = TZORVEK::CreateFromKey(key, 64, true, warmUp);
    g.Rekey(digest, 16);
    g.FillBytes(out, 64);
}

}  // namespace

TCurrentKey::~TCurrentKey() {
    core::SecureZeroObject(KeyBlock);
    core::SecureZeroObject(IvMask);
}

TCurrentKey& CurrentKey() {
    static TCurrentKey key;
    // The comma expression makes KeepSecret run once, when the first caller gets here, and gives
    // the static a value to hold.
    static const bool kept = (platform::KeepSecret(&key, sizeof key), true);
    (void)kept;
    return key;
}

void DeriveCurrentKey(std::string_view password) {
    if (password.empty()) {
        return;
    }
    uint8_t a[64];
    uint8_t b[64];
    uint8_t d[16];
    static uint8_t stretch[kStretch];  // X and Y in turn; zeroed after use
    static const bool kept = (platform::KeepSecret(stretch, sizeof stretch), true);
    (void)kept;

    {
        auto g1 = TZORVEK::CreateFromText(password, 64, 4096);
        g1.FillBytes(a, 64);
    }
    StretchAndHash(a, stretch, d);
    // The warm-up counts and the order of the rounds are part of the key: changing one gives other
    // secrets for the same password, and files enciphered before would no longer decipher.
    RekeyedBlock(a, 4096, d, b);
    StretchAndHash(b, stretch, d);
    // b is this round's key, so the result goes to a buffer of its own before it replaces b.
    uint8_t renewed[64];
    RekeyedBlock(b, 16384, d, renewed);
    std::memcpy(b, renewed, 64);

    auto& key = CurrentKey();
    {
        auto g6 = TZORVEK::CreateFromKey(b, 16, false, 8192);
        g6.FillBytes(key.PasswordTag.data(), 8);  // the bytes of one NextQword, in order
    }
    std::memcpy(key.KeyBlock.data(), a, 64);
    std::memcpy(key.IvMask.data(), b, 64);
    key.FileGeneratorBase.emplace(TZORVEK::CreateFromKey(a, 64, true, 2048));
    // Set last, when every field above has been filled.
    key.IsSet = true;

    core::SecureZeroObject(a);
    core::SecureZeroObject(b);
    core::SecureZeroObject(d);
    core::SecureZeroObject(renewed);
    core::SecureZeroObject(stretch);
}

void ResetCurrentKey() {
    auto& key = CurrentKey();
    key.IsSet = false;
    core::SecureZeroObject(key.PasswordTag);
    core::SecureZeroObject(key.KeyBlock);
    core::SecureZeroObject(key.IvMask);
    key.FileGeneratorBase.reset();
}

}  // namespace quenzel::encipher
