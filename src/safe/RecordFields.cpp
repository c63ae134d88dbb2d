/*
 * Copies a record's texts and creation time to a page's controls and back, walking kSafeFields so
 * that both directions cover the same fields. Each text passes through a local string that is
 * zeroed before the next is read.
 */
#include "safe/RecordFields.h"

#include "core/SecureZero.h"

namespace quenzel::safe {

void ShowFields(const HeldRecord& record, RecordFields& page) {
    for (const auto& info : kSafeFields) {
        std::string text = ReadField(record, info.field);
        page.SetText(info.field, text);
        core::SecureZero(text.data(), text.size());
    }
    page.SetCreated(ReadCreated(record));
}

void StoreFields(SafeRecord& record, const RecordFields& page) {
    for (const auto& info : kSafeFields) {
        std::string text = page.Text(info.field);
        WriteField(record, info.field, text);
        core::SecureZero(text.data(), text.size());
    }
    WriteCreated(record, page.Created());
}

}  // namespace quenzel::safe
