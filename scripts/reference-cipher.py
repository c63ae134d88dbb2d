#!/usr/bin/env python3
"""A slow, literal second implementation of the generator, the block cipher, the
hash and the key derivation, written straight from their definitions. It exists
to cross-check the C++ code: `reference-cipher.py PASSWORD` prints the password
tag and the first 8 bytes of the key block and of the IV mask, in hex;
"""
import os
import re
import sys
from pathlib import Path

M32 = 0xFFFFFFFF


def load_tables():
    text = (Path(__file__).resolve().parent.parent / "src/crypto/tables.cpp").read_text()
    tables = {}
    for m in re.finditer(r"(\w+) = \{+(.*?)\}+;", text, re.S):
        tables[m.group(1)] = [int(v, 16) for v in re.findall(r"0x([0-9A-F]+)", m.group(2))]
    grid = tables["SBoxGrid"]
    tables["SBoxGrid"] = [grid[256 * i:256 * (i + 1)] for i in range(64)]
    inv = tables["InverseSBoxGrid"]
    tables["InverseSBoxGrid"] = [inv[256 * i:256 * (i + 1)] for i in range(64)]
    return tables


T = load_tables()


def rol8(x, n):
    return ((x << n) | (x >> (8 - n))) & 0xFF


def ror8(x, n):
    return ((x >> n) | (x << (8 - n))) & 0xFF


def rol(x, n):
    n %= 32
    return ((x << n) | (x >> (32 - n))) & M32 if n else x


def ror(x, n):
    return rol(x, 32 - n % 32)


class Zorvek:
    def __init__(self):
        self.P = [0] * 256
        self.Q = [0] * 256
        self.step_index = 0
        self.ip = 0
        self.iq = 0
        self.kept = []
        self.warm = 0

    def mix(self, X, J, key, count, wt1, wt2):
        for n in range(2048):
            t = n % 256
            k = key[n & (count - 1)]
            J = X[(X[t] + wt1[(wt2[(k + t) % 256] + J) % 256]) % 256]
            X[t], X[J] = X[J], X[t]
        return J

    def schedule(self, key, count, reuse):
        wk = list(key[:count])
        if not reuse:
            self.P = list(range(256))
        wt1 = list(T["BaseTable1"])
        wt2 = list(T["BaseTable2"])
        self.ip = 0

        def sub():
            for x in range(count):
                wk[x] = T["KeySubstitution"][wk[x]]

        sub(); self.ip = self.mix(self.P, self.ip, wk, count, wt1, wt2); self.P, wt1 = wt1, self.P
        sub(); self.ip = self.mix(self.P, self.ip, wk, count, wt1, wt2); self.P, wt2 = wt2, self.P
        sub(); self.ip = self.mix(self.P, self.ip, wk, count, wt1, wt2); self.P, wt1 = wt1, self.P
        sub(); self.ip = self.mix(self.P, self.ip, wk, count, wt1, wt2); sub(); wt1, wt2 = wt2, wt1; sub()
        if not reuse:
            self.Q = list(T["BaseTableQ"])
        self.iq = 0
        self.iq = self.mix(self.Q, self.iq, wk, count, wt1, wt2)
        self.step_index = 0

    @classmethod
    def from_key(cls, key, count, keep, warm):
        g = cls()
        g.schedule(key, count, False)
        if keep:
            g.kept = list(key[:count])
        g.warm = warm
        return g

    @classmethod
    def from_text(cls, text, key_length, warm):
        g = cls()
        buf = g.expand(text, key_length)
        g.schedule(buf, key_length, False)
        g.warm = warm
        return g

    def expand(self, text, count):
        L = len(text)
        acc = [0] * 64
        eighth = 0
        N = 64 if L < 64 else L
        for i in range(N):
            if i % 8 == 7:
                eighth += 1
            ch = text[i & (L - 1)]
            b = ch if i < L - 1 else rol8(ch, ((i + eighth) & 6) + 1)
            acc[i % 64] = T["TextSubstitution"][b + acc[i % 64]]
        self.schedule(acc, 64, False)
        self.warm = 768
        return self.fill(count)

    def rekey(self, iv, count):
        self.schedule(iv, count, True)
        self.schedule(self.kept, len(self.kept), True)
        self.kept = []

    def one_step(self):
        P, Q, s = self.P, self.Q, self.step_index
        self.ip = P[Q[(self.ip + P[s]) % 256]]
        self.iq = Q[P[(self.iq + Q[s]) % 256]]
        out = P[P[(P[self.ip] + 1) % 256]]
        P[s], P[self.ip] = P[self.ip], P[s]
        Q[s], Q[self.iq] = Q[self.iq], Q[s]
        self.step_index = (s + 1) % 256
        return out

    def next_byte(self):
        if self.warm == 0:
            self.warm = 1
        while self.warm > 0:
            out = self.one_step()
            self.warm -= 1
        return out

    def fill(self, count):
        return [self.next_byte() for _ in range(count)]


class Mordax:
    def set_key(self, kb):
        kw = [int.from_bytes(bytes(kb[4 * i:4 * i + 4]), "little") for i in range(12)]
        self.half_a, self.half_b = kw[:6], kw[6:]
        F45 = lambda x: (((x << 4) & M32) ^ (x >> 5)) + x & M32
        F59 = lambda x: (((x << 5) & M32) ^ (x >> 9)) + x & M32
        self.sa = [0] * 6; self.sb = [0] * 6; self.sc = [0] * 6; self.sd = [0] * 6
        ma = mb = mc = 0
        for i in range(6):
            self.sa[i] = ror(F45(kw[i]), i + 1) % 5
            ma = ((((ma + 1) * ma) & M32) >> 1) + kw[i] & M32
        for i in range(6, 12):
            self.sb[11 - i] = rol(F45(kw[i]), i + 1) % 5
            mb = ((((mb + 1) * mb) & M32) >> 1) + kw[i] & M32
        self.rc = [0] * 12
        for i in range(12):
            self.rc[i] = rol(kw[i] ^ (i + 1), 12 - i) % 31 + 1
            mc = (mc + kw[i] * (i + 1)) & M32
        self.mode_a, self.mode_b, self.mode_c = [((m >> 16) ^ m) % 6 for m in (ma, mb, mc)]
        self.rx = [self.half_b[5 - i] % 31 + 1 for i in range(5)]
        self.ry = [self.half_a[5 - i] % 31 + 1 for i in range(5)]
        for i in range(6):
            self.sc[i] = rol(F59(kw[i]), i + 1) % 5
        for i in range(6, 12):
            self.sd[11 - i] = ror(F59(kw[i]), i + 1) % 5
        self.row = [[0] * 6 for _ in range(6)]
        self.col = [[0] * 6 for _ in range(6)]
        for r in range(6):
            for s in range(6):
                n = 6 * r + s
                self.row[r][s] = ((rol8(kb[n], r + 1) * (ror8(kb[n], s + 1) + 1) + n) & M32) % 7
        c = n = 0
        for s in range(6):
            for r in range(6):
                c = (rol8(kb[n], n % 7 + 1) + ((((c << s) & M32) ^ (c >> r))) + n) & M32
                self.col[r][s] = c % 7
                n += 1

    @staticmethod
    def subst(word, box):
        return sum(box[(word >> (8 * i)) & 0xFF] << (8 * i) for i in range(4))

    def encrypt(self, block):
        w = [int.from_bytes(bytes(block[4 * i:4 * i + 4]), "little") for i in range(4)]
        F69 = lambda x: (((x << 6) & M32) ^ (x >> 9)) + x & M32
        F610 = lambda x: (((x << 6) & M32) ^ (x >> 10)) + x & M32
        F45 = lambda x: (((x << 4) & M32) ^ (x >> 5)) + x & M32
        G = T["SBoxGrid"]
        for r in range(6):
            for s in range(6):
                a = (self.sa[r] + s) % 5; b = (self.sb[r] + s) % 5
                c = (self.sc[r] + s) % 5; d = (self.sd[r] + s) % 5
                t = w[0] ^ w[1] ^ w[2] ^ w[3]
                for k in range(4):
                    j = (t >> (8 * k)) & 3
                    w[k], w[j] = w[j], w[k]
                u, v = self.row[r][s], self.col[r][s]
                w[0] = self.subst(w[0], G[8 * u + v]); w[1] = self.subst(w[1], G[8 * (u + 1) + v + 1])
                w[2] = self.subst(w[2], G[8 * u + v + 1]); w[3] = self.subst(w[3], G[8 * (u + 1) + v])
                if a == self.mode_a:
                    w[0] = w[0] + self.half_a[a] + ror(F69(w[1]), self.rc[a + b]) + F610(w[3]) & M32
                else:
                    w[0] = w[0] + ror(F69(w[1]) + self.half_a[a] & M32, self.rc[a + b]) + F610(w[3]) & M32
                if b == self.mode_b:
                    w[1] = w[1] + self.half_a[a + 1] + ror(F69(w[0]), self.rc[a + b + 1]) + F610(w[2]) & M32
                else:
                    w[1] = w[1] + ror(F69(w[0]) + self.half_a[a + 1] & M32, self.rc[a + b + 1]) + F610(w[2]) & M32
                e2 = rol((self.half_b[b] + F45(w[0])) * 9 & M32, self.rx[c])
                e3 = rol((F45(w[1]) + self.half_b[b + 1]) * 9 & M32, self.ry[d])
                if s == self.mode_c:
                    w[2] = w[2] + e2 & M32; w[3] = w[3] + e3 & M32
                else:
                    w[2] ^= e2; w[3] ^= e3
                w = [w[2], w[3], w[0], w[1]]
        return list(b"".join(x.to_bytes(4, "little") for x in w))

    def decrypt(self, block):
        w = [int.from_bytes(bytes(block[4 * i:4 * i + 4]), "little") for i in range(4)]
        F69 = lambda x: (((x << 6) & M32) ^ (x >> 9)) + x & M32
        F610 = lambda x: (((x << 6) & M32) ^ (x >> 10)) + x & M32
        F45 = lambda x: (((x << 4) & M32) ^ (x >> 5)) + x & M32
        G = T["InverseSBoxGrid"]
        for r in range(5, -1, -1):
            for s in range(5, -1, -1):
                a = (self.sa[r] + s) % 5; b = (self.sb[r] + s) % 5
                c = (self.sc[r] + s) % 5; d = (self.sd[r] + s) % 5
                w = [w[2], w[3], w[0], w[1]]
                e3 = rol((F45(w[1]) + self.half_b[b + 1]) * 9 & M32, self.ry[d])
                e2 = rol((self.half_b[b] + F45(w[0])) * 9 & M32, self.rx[c])
                if s == self.mode_c:
                    w[3] = w[3] - e3 & M32; w[2] = w[2] - e2 & M32
                else:
                    w[3] ^= e3; w[2] ^= e2
                if b == self.mode_b:
                    w[1] = w[1] - (self.half_a[a + 1] + ror(F69(w[0]), self.rc[a + b + 1]) + F610(w[2])) & M32
                else:
                    w[1] = w[1] - (ror(F69(w[0]) + self.half_a[a + 1] & M32, self.rc[a + b + 1]) + F610(w[2])) & M32
                if a == self.mode_a:
                    w[0] = w[0] - (self.half_a[a] + ror(F69(w[1]), self.rc[a + b]) + F610(w[3])) & M32
                else:
                    w[0] = w[0] - (ror(F69(w[1]) + self.half_a[a] & M32, self.rc[a + b]) + F610(w[3])) & M32
                u, v = self.row[r][s], self.col[r][s]
                w[0] = self.subst(w[0], G[8 * u + v]); w[1] = self.subst(w[1], G[8 * (u + 1) + v + 1])
                w[2] = self.subst(w[2], G[8 * u + v + 1]); w[3] = self.subst(w[3], G[8 * (u + 1) + v])
                t = w[0] ^ w[1] ^ w[2] ^ w[3]
                for k in (3, 2, 1, 0):
                    j = (t >> (8 * k)) & 3
                    w[k], w[j] = w[j], w[k]
        return list(b"".join(x.to_bytes(4, "little") for x in w))


def hash_mordax(data, rounds=5):
    buf = list(b"".join(w.to_bytes(4, "little") for w in T["HashInitWords"]))
    buf[:min(len(data), 16)] = data[:16]
    m = Mordax()
    m.set_key(buf[:48])
    state = [T["HashTable1"][x] for x in buf[48:64]]
    for k in range(rounds):
        state = m.decrypt(state)
        for _ in range(16):
            state[k] = T["HashTable2"][state[k]]
    v = list(state)
    pos = 0
    while len(data) - pos >= 16:
        state = [T["HashTable3"][data[pos + i] ^ v[i]] for i in range(16)]
        state = m.encrypt(state)
        v = list(state)
        pos += 16
    rest = len(data) - pos
    if rest:
        state[:rest] = data[pos:]
        state = [T["HashTable4"][x] for x in state]
        state = [state[i] ^ v[i] for i in range(16)]
        state = m.encrypt(state)
    state = [T["HashTable5"][x] for x in state]
    for _ in range(rounds):
        state = m.encrypt(state)
    return state


def derive(password):
    a = Zorvek.from_text(password, 64, 4096).fill(64)
    d = hash_mordax(Zorvek.from_key(a, 64, False, 8192).fill(16384))
    g3 = Zorvek.from_key(a, 64, True, 4096); g3.rekey(d, 16); b = g3.fill(64)
    d = hash_mordax(Zorvek.from_key(b, 64, False, 8192).fill(16384))
    g5 = Zorvek.from_key(b, 64, True, 16384); g5.rekey(d, 16); b = g5.fill(64)
    tag = Zorvek.from_key(b[:16], 16, False, 8192).fill(8)
    return tag, a, b


def file_stream(key_block, iv_mask, name, count):
    v = Zorvek.from_text(name, 64, 768).fill(64)
    f = Zorvek.from_key(key_block, 64, True, 2048)
    f.rekey([v[i] ^ iv_mask[i] for i in range(64)], 64)
    return f.fill(count)


if __name__ == "__main__":
    tag, key_block, iv_mask = derive(list(os.fsencode(sys.argv[1])))
    line = [bytes(tag).hex(), bytes(key_block[:8]).hex(), bytes(iv_mask[:8]).hex()]
    if len(sys.argv) > 2:  # and the first 16 stream bytes of a file of that name
        line.append(bytes(file_stream(key_block, iv_mask, list(os.fsencode(sys.argv[2])), 16)).hex())
    print(" ".join(line))
