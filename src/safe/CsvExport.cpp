#include "safe/CsvExport.h"

#include <vector>

#include "core/ScopeExit.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "safe/CreatedTime.h"
#include "safe/CsvFormats.h"
#include "safe/NoteLineBreaks.h"

namespace quenzel::safe {

namespace {

std::string Utf8(const HeldRecord& record, SafeField field) {
    std::string cp1251 = ReadField(record, field);
    std::string utf8 = core::Cp1251ToUtf8(cp1251);
    core::SecureZero(cp1251.data(), cp1251.size());
    return FieldInfo(field).zeroTerminated ? PlainLineBreaks(std::move(utf8)) : utf8;
}

}  // namespace

std::string ExportCsv(const RecordStore& records) {
    const CsvRow header = ExportHeader();
    // Built in one block, so no outgrown copy of the passwords is left behind.
    std::vector<std::string> lines = {CsvLine(header)};
    const core::ScopeExit zeroLines([&lines] {
        for (auto& line : lines) {
            core::SecureZeroString(line);
        }
    });
    for (const HeldRecord record : records) {
        if (!InUse(record)) {
            continue;
        }
        // Filled in place: an initializer list would copy each field and free
        // the originals unzeroed.
        CsvRow row;
        const core::ScopeExit zeroRow([&row] {
            for (auto& field : row) {
                core::SecureZeroString(field);
            }
        });
        row.reserve(header.size());
        for (const SafeField field : {SafeField::Description, SafeField::Title, SafeField::Login,
                                      SafeField::Password, SafeField::Link, SafeField::OtherInfo}) {
            row.push_back(Utf8(record, field));
        }
        row.resize(row.size() + 3);
        row.push_back(CreatedToIso(ReadCreated(record)));
        for (std::size_t column = row.size(); column < header.size(); ++column) {
            row.push_back(Utf8(record, *FieldByName(header[column])));
        }
        lines.push_back(CsvLine(row));
    }
    std::size_t size = 0;
    for (const auto& line : lines) {
        size += line.size();
    }
    std::string csv;
    csv.reserve(size);
    for (const auto& line : lines) {
        csv += line;
    }
    return csv;
}

}  // namespace quenzel::safe
