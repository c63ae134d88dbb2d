/*
 * Gives a command its own copy of the current key's values and wipes that copy's IvMask on
 * destruction.
 */
#include "encipher/TransformKey.h"

#include "core/SecureZero.h"
#include "encipher/CurrentKey.h"

namespace quenzel::encipher {

TransformKey TransformKey::FromCurrentKey() {
    const auto& key = CurrentKey();
    // Without a ready FileGeneratorBase, the generator is built from KeyBlock here.
    return TransformKey{key.IvMask, key.PasswordTag,
                        key.FileGeneratorBase
                            ? *key.FileGeneratorBase
                            : crypto::TZORVEK::CreateFromKey(key.KeyBlock.data(), 64, true, 2048)};
}

TransformKey::~TransformKey() {
    core::SecureZeroObject(IvMask);
}

}  // namespace quenzel::encipher
