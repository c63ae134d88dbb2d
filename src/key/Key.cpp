/*
 * Turns a password into key material and keeps it on secret pages. DeriveKey fills block a from
 * the password, then derives block b from a and renews b from itself, each time through a
 * stretched digest. Block a becomes KeyBlock and seeds the file generator; the renewed b becomes
 * IvMask and yields the password tag. Changing any step, count or order gives the same password a
 * different key.
 */
#include "key/Key.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "core/SecureZero.h"
#include "crypto/HashMordax.h"
#include "platform/SecretPages.h"

namespace quenzel::key {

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

// The intermediate blocks of one derivation, on secret pages and zeroed when done.
struct Scratch {
    uint8_t a[64];
    uint8_t b[64];
    uint8_t d[16];
    uint8_t renewed[64];
    uint8_t stretch[kStretch];  // X and Y in turn
};

struct FreeScratch {
    void operator()(Scratch* scratch) const noexcept {
        platform::FreeSecretPages(scratch, sizeof(Scratch));
    }
};

}  // namespace

// The material was built with placement new, so its destructor is called by hand, before the pages
// under it go.
void Key::Free::operator()(KeyMaterial* material) const noexcept {
    material->~KeyMaterial();
    platform::FreeSecretPages(material, sizeof(KeyMaterial));
}

Key::Key(const KeyMaterial& material) {
    void* pages = platform::AllocateSecretPages(sizeof(KeyMaterial));
    material_.reset(new (pages) KeyMaterial(material));
}

// Needs a key that still holds its material, not a moved-from one.
Key Key::Clone() const {
    return Key(*material_);
}

Key DeriveKey(std::string_view password) {
    if (password.empty()) {
        throw std::invalid_argument("an empty password gives no key");
    }
    const std::unique_ptr<Scratch, FreeScratch> s(
        static_cast<Scratch*>(platform::AllocateSecretPages(sizeof(Scratch))));
    {
        auto g1 = TZORVEK::CreateFromText(password, 64, 4096);
        g1.FillBytes(s->a, 64);
    }
    StretchAndHash(s->a, s->stretch, s->d);
    RekeyedBlock(s->a, 4096, s->d, s->b);
    StretchAndHash(s->b, s->stretch, s->d);
    RekeyedBlock(s->b, 16384, s->d, s->renewed);
    // From here on b means the renewed block; the tag and IvMask both depend on that.
    std::memcpy(s->b, s->renewed, 64);

    KeyMaterial material{{}, {}, {}, TZORVEK::CreateFromKey(s->a, 64, true, 2048)};
    {
        auto g6 = TZORVEK::CreateFromKey(s->b, 16, false, 8192);
        g6.FillBytes(material.PasswordTag.data(), 8);  // the bytes of one NextQword, in order
    }
    std::memcpy(material.KeyBlock.data(), s->a, 64);
    std::memcpy(material.IvMask.data(), s->b, 64);
    Key key(material);
    // Only now does key hold its own copy, so the blocks on the stack can be wiped.
    core::SecureZeroObject(material.KeyBlock);
    core::SecureZeroObject(material.IvMask);
    return key;
}

void SetKeyFrom(std::optional<Key>& current, std::string_view password) {
    if (!password.empty()) {
        // If DeriveKey throws, current keeps its old key, since the assignment comes after it
        // returns.
        current = DeriveKey(password);
    }
}

}  // namespace quenzel::key
