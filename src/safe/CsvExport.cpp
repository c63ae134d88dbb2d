#include "safe/CsvExport.h"

#include <vector>

#include "core/ScopeExit.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "safe/CreatedTime.h"
#include "safe/CsvFormats.h"
#include "safe/NoteLineBreaks.h"

namespace quenzel::safe {

const std::vector<ExportColumn>& ExportColumns() {
    // KeePassXC's names for the fields it has under another name.
    static constexpr struct {
        const char* column;
        SafeField field;
    } kRenamed[] = {{"Group", SafeField::Description},
                    {"Username", SafeField::Login},
                    {"URL", SafeField::Link},
                    {"Notes", SafeField::OtherInfo}};
    static const std::vector<ExportColumn> columns = [] {
        std::vector<ExportColumn> named;
        for (const auto& name : ExportHeader()) {
            ExportColumn column{name, FieldByName(name)};
            for (const auto& renamed : kRenamed) {
                if (name == renamed.column) {
                    column.field = renamed.field;
                }
            }
            named.push_back(std::move(column));
        }
        return named;
    }();
    return columns;
}

std::string ExportedText(const HeldRecord& record, SafeField field) {
    std::string cp1251 = ReadField(record, field);
    std::string utf8 = core::Cp1251ToUtf8(cp1251);
    core::SecureZero(cp1251.data(), cp1251.size());
    return FieldInfo(field).zeroTerminated ? PlainLineBreaks(std::move(utf8)) : utf8;
}

std::string ExportCsv(const RecordStore& records) {
    const auto& columns = ExportColumns();
    CsvRow header;
    for (const auto& column : columns) {
        header.push_back(column.name);
    }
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
        CsvRow row;
        const core::ScopeExit zeroRow([&row] {
            for (auto& field : row) {
                core::SecureZeroString(field);
            }
        });
        row.reserve(columns.size());
        for (const auto& column : columns) {
            if (column.field) {
                row.push_back(ExportedText(record, *column.field));
            } else {
                row.push_back(column.name == kCreatedColumn ? CreatedToIso(ReadCreated(record))
                                                            : std::string());
            }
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
