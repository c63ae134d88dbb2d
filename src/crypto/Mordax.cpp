/*
 * Encrypts and decrypts 16-byte blocks as four little-endian words under a schedule that SetKey
 * derives from 48 key bytes. SetKey must run first; the block methods only read the schedule, so
 * one key serves many blocks. Each of the 36 steps shuffles the words, substitutes their bytes,
 * updates two words with sums and the other two from those, then swaps the halves. DecryptBlock
 * walks the same steps from last to first and undoes each part in reverse order.
 */
#include "crypto/Mordax.h"

#include <bit>
#include <utility>

#include "crypto/tables.h"

namespace quenzel::crypto {

namespace {

// This and the three functions below are used forwards in both directions: decryption recomputes
// their results and subtracts or XORs them away, so none needs an inverse. Sums wrap at 32 bits.
uint32_t F69(uint32_t x) {
    return ((x << 6) ^ (x >> 9)) + x;
}
uint32_t F610(uint32_t x) {
    return ((x << 6) ^ (x >> 10)) + x;
}
uint32_t F45(uint32_t x) {
    return ((x << 4) ^ (x >> 5)) + x;
}
uint32_t F59(uint32_t x) {
    return ((x << 5) ^ (x >> 9)) + x;
}

// n must lie between 0 and 8; SetKey passes 1 to 7. The cast drops the bits shifted past the byte:
// 0x81 rotated by 1 gives 0x03.
uint8_t Rol8(uint8_t x, unsigned n) {
    return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}
uint8_t Ror8(uint8_t x, unsigned n) {
    return static_cast<uint8_t>((x >> n) | (x << (8 - n)));
}

uint32_t LoadWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void StoreWord(uint8_t* p, uint32_t w) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
    p[2] = static_cast<uint8_t>(w >> 16);
    p[3] = static_cast<uint8_t>(w >> 24);
}

uint32_t SubstituteWord(uint32_t w, const std::array<uint8_t, 256>& box) {
    return static_cast<uint32_t>(box[w & 0xFF]) | static_cast<uint32_t>(box[(w >> 8) & 0xFF]) << 8 |
           static_cast<uint32_t>(box[(w >> 16) & 0xFF]) << 16 |
           static_cast<uint32_t>(box[w >> 24]) << 24;
}

// Row u, column v of the grid (both at most 7).
const std::array<uint8_t, 256>& Cell(const std::array<std::array<uint8_t, 256>, 64>& grid,
                                     uint32_t u, uint32_t v) {
    return grid[8 * u + v];
}

// Swaps word k with the word named by the low two bits of byte k of t. Swapping words leaves their
// XOR unchanged, so decryption finds the same t and undoes the swaps by running them from k = 3
// down to 0.
void Shuffle(uint32_t w[4], bool backwards) {
    const uint32_t t = w[0] ^ w[1] ^ w[2] ^ w[3];
    for (int i = 0; i < 4; ++i) {
        const int k = backwards ? 3 - i : i;
        std::swap(w[k], w[(t >> (8 * k)) & 3]);
    }
}

// Gives each word a different cell of a 2 by 2 square: u = 6, v = 5 uses tables 53, 62, 54 and 61.
// u and v must not exceed 6, or the + 1 leaves the 8 by 8 grid.
void Substitute(uint32_t w[4], uint32_t u, uint32_t v,
                const std::array<std::array<uint8_t, 256>, 64>& grid) {
    w[0] = SubstituteWord(w[0], Cell(grid, u, v));
    w[1] = SubstituteWord(w[1], Cell(grid, u + 1, v + 1));
    w[2] = SubstituteWord(w[2], Cell(grid, u, v + 1));
    w[3] = SubstituteWord(w[3], Cell(grid, u + 1, v));
}

}  // namespace

void MordaxSchedule::SetKey(const uint8_t key[48]) {
    for (int i = 0; i < 12; ++i) {
        KeyWords[i] = LoadWord(key + 4 * i);
    }
    for (int i = 0; i < 6; ++i) {
        HalfA[i] = KeyWords[i];
        HalfB[i] = KeyWords[6 + i];
    }
    ModeA = ModeB = ModeC = 0;
    // The start values are taken modulo 5, so a + b + 1 in a step is at most 9 and a + 1 at most
    // 5, within RotCounts and HalfA.
    for (int i = 0; i < 6; ++i) {
        StartA[i] = std::rotr(F45(KeyWords[i]), i + 1) % 5;
        ModeA = (((ModeA + 1) * ModeA) >> 1) + KeyWords[i];
    }
    for (int i = 6; i < 12; ++i) {
        // The second half of the key fills the array from the back: word 6 goes to StartB[5], word
        // 11 to StartB[0].
        StartB[11 - i] = std::rotl(F45(KeyWords[i]), i + 1) % 5;
        ModeB = (((ModeB + 1) * ModeB) >> 1) + KeyWords[i];
    }
    for (int i = 0; i < 12; ++i) {
        // A remainder of 0 to 30 plus 1 gives 1 to 31, so no rotation by these counts leaves a
        // word as it was.
        RotCounts[i] = (std::rotl(KeyWords[i] ^ static_cast<uint32_t>(i + 1), 12 - i) % 31) + 1;
        ModeC += KeyWords[i] * static_cast<uint32_t>(i + 1);
    }
    // Folds the upper half into the lower before reducing to 0..5: 0x00010008 becomes 0x00010009,
    // which leaves 1.
    for (uint32_t* m : {&ModeA, &ModeB, &ModeC}) {
        *m = ((*m >> 16) ^ *m) % 6;
    }
    for (int i = 0; i < 5; ++i) {
        RotX[i] = (HalfB[5 - i] % 31) + 1;
        RotY[i] = (HalfA[5 - i] % 31) + 1;
    }
    for (int i = 0; i < 6; ++i) {
        StartC[i] = std::rotl(F59(KeyWords[i]), i + 1) % 5;
    }
    for (int i = 6; i < 12; ++i) {
        StartD[11 - i] = std::rotr(F59(KeyWords[i]), i + 1) % 5;
    }
    for (uint32_t r = 0; r < 6; ++r) {
        for (uint32_t s = 0; s < 6; ++s) {
            const uint32_t n = 6 * r + s;
            // Modulo 7 keeps the row at 6 or less, as Substitute needs. For r = s = 0 and a key
            // byte of 3, the rotations give 6 and 129, and 6 * 130 = 780 leaves 3.
            BoxRow[r][s] = (static_cast<uint32_t>(Rol8(key[n], r + 1)) *
                                (static_cast<uint32_t>(Ror8(key[n], s + 1)) + 1) +
                            n) %
                           7;
        }
    }
    // Here the step is the outer loop and c carries across cells.
    uint32_t c = 0;
    uint32_t n = 0;
    for (uint32_t s = 0; s < 6; ++s) {
        for (uint32_t r = 0; r < 6; ++r) {
            // c carries over unreduced; only the stored column is taken modulo 7. Cell [r][s] thus
            // draws on key byte 6 * s + r, where BoxRow used 6 * r + s, and on the bytes before
            // it.
            c = Rol8(key[n], (n % 7) + 1) + ((c << s) ^ (c >> r)) + n;
            BoxCol[r][s] = c % 7;
            ++n;
        }
    }
}

void MordaxSchedule::EncryptBlock(uint8_t block[16]) const {
    uint32_t w[4];
    for (int i = 0; i < 4; ++i) {
        w[i] = LoadWord(block + 4 * i);
    }
    for (uint32_t r = 0; r < 6; ++r) {
        for (uint32_t s = 0; s < 6; ++s) {
            const uint32_t a = (StartA[r] + s) % 5;
            const uint32_t b = (StartB[r] + s) % 5;
            const uint32_t c = (StartC[r] + s) % 5;
            const uint32_t d = (StartD[r] + s) % 5;
            Shuffle(w, false);
            Substitute(w, BoxRow[r][s], BoxCol[r][s], SBoxGrid);
            // The key word is added after the rotation in the matching case and before it in the
            // other. a stays below 5, so a ModeA of 5 never matches.
            if (a == ModeA) {
                w[0] += HalfA[a] + std::rotr(F69(w[1]), RotCounts[a + b]) + F610(w[3]);
            } else {
                w[0] += std::rotr(F69(w[1]) + HalfA[a], RotCounts[a + b]) + F610(w[3]);
            }
            if (b == ModeB) {
                w[1] += HalfA[a + 1] + std::rotr(F69(w[0]), RotCounts[a + b + 1]) + F610(w[2]);
            } else {
                w[1] += std::rotr(F69(w[0]) + HalfA[a + 1], RotCounts[a + b + 1]) + F610(w[2]);
            }
            const uint32_t e2 = std::rotl((HalfB[b] + F45(w[0])) * 9, RotX[c]);
            const uint32_t e3 = std::rotl((F45(w[1]) + HalfB[b + 1]) * 9, RotY[d]);
            // s and ModeC both range over 0..5, so exactly one step in each round adds here
            // instead of XORing.
            if (s == ModeC) {
                w[2] += e2;
                w[3] += e3;
            } else {
                w[2] ^= e2;
                w[3] ^= e3;
            }
            std::swap(w[0], w[2]);
            std::swap(w[1], w[3]);
        }
    }
    for (int i = 0; i < 4; ++i) {
        StoreWord(block + 4 * i, w[i]);
    }
}

void MordaxSchedule::DecryptBlock(uint8_t block[16]) const {
    uint32_t w[4];
    for (int i = 0; i < 4; ++i) {
        w[i] = LoadWord(block + 4 * i);
    }
    for (int r = 5; r >= 0; --r) {
        for (int s = 5; s >= 0; --s) {
            const uint32_t a = (StartA[r] + s) % 5;
            const uint32_t b = (StartB[r] + s) % 5;
            const uint32_t c = (StartC[r] + s) % 5;
            const uint32_t d = (StartD[r] + s) % 5;
            // The swap ended the encryption step, so it is undone first. w[0] and w[1] then hold
            // the values from which e2 and e3 were made.
            std::swap(w[0], w[2]);
            std::swap(w[1], w[3]);
            const uint32_t e3 = std::rotl((F45(w[1]) + HalfB[b + 1]) * 9, RotY[d]);
            const uint32_t e2 = std::rotl((HalfB[b] + F45(w[0])) * 9, RotX[c]);
            if (static_cast<uint32_t>(s) == ModeC) {
                w[3] -= e3;
                w[2] -= e2;
            } else {
                w[3] ^= e3;
                w[2] ^= e2;
            }
            // w[1] must be restored before w[0], since its addend was computed from the already
            // updated w[0].
            if (b == ModeB) {
                w[1] -= HalfA[a + 1] + std::rotr(F69(w[0]), RotCounts[a + b + 1]) + F610(w[2]);
            } else {
                w[1] -= std::rotr(F69(w[0]) + HalfA[a + 1], RotCounts[a + b + 1]) + F610(w[2]);
            }
            if (a == ModeA) {
                w[0] -= HalfA[a] + std::rotr(F69(w[1]), RotCounts[a + b]) + F610(w[3]);
            } else {
                w[0] -= std::rotr(F69(w[1]) + HalfA[a], RotCounts[a + b]) + F610(w[3]);
            }
            // Relies on InverseSBoxGrid holding, at each position, the inverse of the table in
            // SBoxGrid.
            Substitute(w, BoxRow[r][s], BoxCol[r][s], InverseSBoxGrid);
            Shuffle(w, true);
        }
    }
    for (int i = 0; i < 4; ++i) {
        StoreWord(block + 4 * i, w[i]);
    }
}

}  // namespace quenzel::crypto
