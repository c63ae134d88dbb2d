#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/TextCodec.h"
#include "key/Key.h"
#include "safe/Safe.h"
#include "safe/SlotBuffer.h"
#include "support/RecordingFeedback.h"

namespace quenzel::testing {

struct StoredRecord {
    std::vector<std::pair<safe::SafeField, std::string>> fields;  // UTF-8
    double created = 0;
};

// A safe saved by the library under password, its texts stored in code page
// 1251 as the window stores them (notes with CR LF between lines).
inline void SaveSafe(const std::string& path, const std::string& password,
                     const std::vector<StoredRecord>& records) {
    std::optional<key::Key> key;
    key::SetKeyFrom(key, password);
    safe::Safe held(path);
    for (const auto& stored : records) {
        safe::SlotBuffer slot;
        slot->InUse = 1;
        for (const auto& [field, utf8] : stored.fields) {
            safe::WriteField(*slot, field, *core::Utf8ToCp1251(utf8));
        }
        safe::WriteCreated(*slot, stored.created);
        held.AppendSlot(*slot);
    }
    RecordingFeedback feedback;
    held.Save(*key, feedback);
}

}  // namespace quenzel::testing
