/*
 * Holds one record in secret pages for the buffer's lifetime; Zero wipes it in place, so the
 * buffer can be reused.
 */
#include "safe/SlotBuffer.h"

#include "core/SecureZero.h"
#include "platform/SecretPages.h"

namespace quenzel::safe {

SlotBuffer::SlotBuffer()
    : slot_(static_cast<SafeRecord*>(platform::AllocateSecretPages(sizeof(SafeRecord)))) {}

SlotBuffer::~SlotBuffer() {
    platform::FreeSecretPages(slot_, sizeof(SafeRecord));
}

void SlotBuffer::Zero() {
    core::SecureZero(slot_, sizeof(SafeRecord));
}

}  // namespace quenzel::safe
