#!/usr/bin/env python3
"""Writes src/crypto/tables.cpp: the cipher's stored tables.

Published tables are given literally (Square, Skipjack) or computed from their
definition (AES S-box, digits of pi). Our own permutations come from a
Fisher-Yates shuffle driven by SHA-256 in counter mode over a label that names
the table, so anyone can reproduce them. Once committed the tables never change:
every enciphered file depends on them.

Usage: gen-tables.py [OUTPUT]   (default: print to stdout)
"""
import hashlib
import sys

# Square's S-box Se (Daemen, Knudsen, Rijmen).
SQUARE_SE = bytes.fromhex(
    "b1cec3955aade7024d44fb910c87a150cb6754dd468fe14ef0fdfcebf9c41a6e"
    "5ef5cc8d1c5643fe0761f87559ff03228ad113ee88000e34158094e3edb55323"
    "4b4717a79035abd8b8df4f579a92db1b3cc899048ee0d77d85bb402c3a45f142"
    "65204118722593703605f20ba379ec08273132b67cb00a735b7bb781d20d6a26"
    "9e589c8374b3ac307a69770fae21ded02e9710a498a8d4682d62296d164976c7"
    "e8c19637e5caf4e96312c2a614bcd328af2fe62452c6a009bd8ccf5d115f01c5"
    "9f3da29bc93bbe51191f3f5cb2ef4acdbfba6f64d9f33eb4aadcd506c07ef666"
    "6c847138b91d7f9d488b2adaa5338239d67886fae42ba91e89606bea554cf7e2"
)

# Skipjack's F-table.
SKIPJACK_F = bytes.fromhex(
    "a3d70983f848f6f4b321157899b1aff9e72d4d8ace4cca2e5295d91e4e384428"
    "0adf02a017f1606812b77ac3e9fa3d5396846bbaf2639a197caee5f5f7166aa2"
    "39b67b0fc193811beeb41aead0912fb855b9da853f41bfe05a58805f660bd890"
    "35d5c0a733066569450094566d989b7697fcb2c2b0fedb20e1ebd6e4dd474a1d"
    "42ed9e6e493ccd4327d207d4dec7671889cb301f8dc68faac874dcc95d5c31a4"
    "7088612c9f0d2b8750825464267d0340344b1c73d1c4fd3bccfb7fabe63e5ba5"
    "ad04239c145122f02979717eff8c0ee20cefbc72756f37a1ecd38e628b8610e8"
    "087711be924f24c532369dcff3a6bbac5e6ca9135725b5e3bda83a0105592a46"
)


def check_permutation(name, table):
    if sorted(table) != list(range(256)):
        sys.exit(f"gen-tables: {name} is not a permutation of 0..255")


def inverse(table):
    out = [0] * 256
    for i, v in enumerate(table):
        out[v] = i
    return out


def gf_mul(a, b, poly):
    r = 0
    while b:
        if b & 1:
            r ^= a
        a <<= 1
        if a & 0x100:
            a ^= poly
        b >>= 1
    return r


def aes_sbox():
    box = []
    for x in range(256):
        inv = 0
        if x:
            inv = next(y for y in range(1, 256) if gf_mul(x, y, 0x11B) == 1)
        rot = lambda v, n: ((v << n) | (v >> (8 - n))) & 0xFF
        box.append(inv ^ rot(inv, 1) ^ rot(inv, 2) ^ rot(inv, 3) ^ rot(inv, 4) ^ 0x63)
    return box


def pi_fraction_words(count):
    """The first count 32-bit words of pi's hexadecimal fraction (Machin's formula)."""
    bits = 32 * count + 64
    one = 1 << bits

    def arctan_inv(n):
        total, term, k, sign = 0, one // n, 1, 1
        while term:
            total += sign * (term // k)
            term //= n * n
            k += 2
            sign = -sign
        return total

    pi = 4 * (4 * arctan_inv(5) - arctan_inv(239))
    frac = pi - (3 << bits)
    return [(frac >> (bits - 32 * (i + 1))) & 0xFFFFFFFF for i in range(count)]


class CounterStream:
    """SHA-256(label || counter as 4 bytes little-endian), block after block."""

    def __init__(self, label):
        self.label = label.encode("ascii")
        self.counter = 0
        self.pool = b""

    def word(self):
        while len(self.pool) < 4:
            self.pool += hashlib.sha256(self.label + self.counter.to_bytes(4, "little")).digest()
            self.counter += 1
        w, self.pool = int.from_bytes(self.pool[:4], "little"), self.pool[4:]
        return w

    def below(self, bound):
        limit = (1 << 32) - (1 << 32) % bound
        while True:
            w = self.word()
            if w < limit:
                return w % bound


def shuffled(label):
    table = list(range(256))
    stream = CounterStream(label)
    for i in range(255, 0, -1):
        j = stream.below(i + 1)
        table[i], table[j] = table[j], table[i]
    return table


def distinct_permutation(name, taken):
    """Our own permutation for name, differing from every table in taken."""
    attempt = 0
    while True:
        label = f"Quenzel {name}" + (f" #{attempt}" if attempt else "")
        table = shuffled(label)
        if table != list(range(256)) and all(table != t for t in taken):
            return table
        attempt += 1


def make_tables():
    square_se = list(SQUARE_SE)
    skipjack = list(SKIPJACK_F)
    check_permutation("HashTable1", square_se)
    check_permutation("HashTable3", skipjack)
    aes = aes_sbox()
    assert aes[0] == 0x63 and aes[1] == 0x7C and aes[0x53] == 0xED
    words = pi_fraction_words(24)
    assert words[0] == 0x243F6A88 and words[8] == 0x452821E6 and words[18] == 0xD1310BA6

    t = {}
    taken = []
    for name in ("BaseTable1", "BaseTable2", "BaseTableQ", "KeySubstitution", "TextSubstitution"):
        t[name] = distinct_permutation(name, taken)
        taken.append(t[name])
    grid = []
    for cell in range(64):
        grid.append(distinct_permutation(f"SBoxGrid {cell}", grid))
    t["TextSubstitution"] = t["TextSubstitution"] + grid[0][:255]
    t["SBoxGrid"] = grid
    t["InverseSBoxGrid"] = [inverse(cell) for cell in grid]

    t["HashTable1"] = square_se
    t["HashTable2"] = inverse(square_se)
    t["HashTable3"] = skipjack
    t["HashTable5"] = aes
    published = [square_se, inverse(square_se), skipjack, aes]
    t["HashTable4"] = distinct_permutation("HashTable4", published + [inverse(p) for p in published])
    t["HashInitWords"] = words[8:24]
    return t


def byte_rows(values, indent="    "):
    lines = []
    for i in range(0, len(values), 16):
        lines.append(indent + ", ".join(f"0x{v:02X}" for v in values[i:i + 16]) + ",")
    return "\n".join(lines)


def render(t):
    out = [
        "// Generated by scripts/gen-tables.py; do not edit. These values define the cipher:",
        "// every enciphered file depends on them, so they never change.",
        '#include "crypto/tables.h"',
        "",
        "namespace quenzel::crypto {",
        "",
    ]
    for name in ("BaseTable1", "BaseTable2", "BaseTableQ", "KeySubstitution"):
        out += [f"constexpr std::array<uint8_t, 256> {name} = {{", byte_rows(t[name]), "};", ""]
    out += ["constexpr std::array<uint8_t, 511> TextSubstitution = {", byte_rows(t["TextSubstitution"]), "};", ""]
    for name in ("SBoxGrid", "InverseSBoxGrid"):
        out.append(f"constexpr std::array<std::array<uint8_t, 256>, 64> {name} = {{{{")
        for cell, table in enumerate(t[name]):
            out += [f"    // cell {cell}: row {cell // 8}, column {cell % 8}", "    {", byte_rows(table, "        "), "    },"]
        out += ["}};", ""]
    for i in range(1, 6):
        name = f"HashTable{i}"
        out += [f"constexpr std::array<uint8_t, 256> {name} = {{", byte_rows(t[name]), "};", ""]
    words = ", ".join(f"0x{w:08X}" for w in t["HashInitWords"][:8])
    words2 = ", ".join(f"0x{w:08X}" for w in t["HashInitWords"][8:])
    out += ["constexpr std::array<uint32_t, 16> HashInitWords = {", f"    {words},", f"    {words2},", "};", ""]
    out += ["}  // namespace quenzel::crypto", ""]
    return "\n".join(out)


def main():
    text = render(make_tables())
    if len(sys.argv) > 1:
        with open(sys.argv[1], "w", encoding="ascii") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
