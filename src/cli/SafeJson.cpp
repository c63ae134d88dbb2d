#include "cli/SafeJson.h"

#include <strings.h>

#include <iomanip>
#include <iostream>

#include "core/SecureZero.h"
#include "safe/CreatedTime.h"
#include "safe/CsvExport.h"

namespace quenzel::cli {

namespace {

// The value is copied into the document and the text zeroed, as a short text
// moved would leave its bytes behind.
void SetText(Json& object, const std::string& name, std::string text) {
    object[name] = text;
    core::SecureZeroString(text);
}

void SetColumn(Json& object, const safe::HeldRecord& record, const safe::ExportColumn& column) {
    if (column.field) {
        SetText(object, column.name, safe::ExportedText(record, *column.field));
    } else if (column.name == safe::kCreatedColumn) {
        object[column.name] = safe::CreatedToIso(safe::ReadCreated(record));
    }
}

void ZeroTexts(Json& value) {
    if (value.is_string()) {
        core::SecureZeroString(value.get_ref<std::string&>());
    }
    if (value.is_structured()) {
        for (auto& item : value) {
            ZeroTexts(item);
        }
    }
}

}  // namespace

Json RecordJson(const safe::HeldRecord& record, bool withPassword) {
    Json object = Json::object();
    for (const auto& column : safe::ExportColumns()) {
        // The answer to a secret question opens the account as the password does.
        const bool secret =
            column.field == safe::SafeField::Password || column.field == safe::SafeField::Answer;
        if (!secret || withPassword) {
            SetColumn(object, record, column);
        }
    }
    return object;
}

Json RecordsJson(const safe::RecordStore& records, const std::vector<std::size_t>& slots) {
    Json array = Json::array();
    for (const std::size_t slot : slots) {
        array.push_back(RecordJson(records[slot], false));
    }
    return array;
}

Json RecordColumnJson(const safe::HeldRecord& record, const std::string& fieldName) {
    const auto field = safe::FieldByName(fieldName);
    Json object = Json::object();
    for (const auto& column : safe::ExportColumns()) {
        const bool created = !column.field && column.name == safe::kCreatedColumn &&
                             strcasecmp(fieldName.c_str(), safe::kCreatedColumn) == 0;
        if (created || (field && column.field == field)) {
            SetColumn(object, record, column);
        }
    }
    return object;
}

void WriteJson(Json& document) {
    // Serialised straight into the stream: no growing string of it to leave behind.
    std::cout << std::setw(2) << document << "\n";
    ZeroTexts(document);
}

}  // namespace quenzel::cli
