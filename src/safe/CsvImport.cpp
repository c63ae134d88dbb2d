#include "safe/CsvImport.h"

#include <charconv>
#include <set>

#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "safe/CreatedTime.h"
#include "safe/CsvFormats.h"
#include "safe/SafeCommands.h"
#include "safe/SafeContainer.h"
#include "safe/SlotBuffer.h"

namespace quenzel::safe {

namespace {

constexpr std::size_t kShortTextMax = 255;

std::string Label(SafeField field) {
    std::string label = FieldInfo(field).label;
    if (!label.empty() && label.back() == ':') {
        label.pop_back();
    }
    return label;
}

// The parsed rows hold every password in the clear.
struct ZeroedRows {
    std::vector<CsvRow> rows;
    ~ZeroedRows() {
        for (auto& row : rows) {
            for (auto& field : row) {
                core::SecureZero(field.data(), field.size());
            }
        }
    }
};

// The row's fields in code page 1251, each checked against what its field holds.
struct EncodedRow {
    std::array<std::string, kSafeFields.size()> texts;
    ~EncodedRow() {
        for (auto& text : texts) {
            core::SecureZero(text.data(), text.size());
        }
    }
};

std::optional<std::string> Encode(const ImportedRow& row, EncodedRow& encoded) {
    for (const auto& info : kSafeFields) {
        const auto index = static_cast<std::size_t>(info.field);
        auto text = core::Utf8ToCp1251(row.texts[index]);
        if (!text) {
            return "\"" + Label(info.field) +
                   "\" holds a character that code page Windows-1251 cannot hold";
        }
        encoded.texts[index] = std::move(*text);
        const std::size_t limit = info.zeroTerminated ? info.size : kShortTextMax;
        if (encoded.texts[index].size() > limit) {
            return "\"" + Label(info.field) + "\" is too long (" +
                   std::to_string(encoded.texts[index].size()) + " bytes; it holds " +
                   std::to_string(limit) + ")";
        }
    }
    return std::nullopt;
}

std::optional<double> Created(const ImportedRow& row) {
    if (!row.createdIsUnixMilliseconds) {
        return CreatedFromIso(row.created);
    }
    int64_t milliseconds = 0;
    const char* end = row.created.data() + row.created.size();
    const auto [stop, error] = std::from_chars(row.created.data(), end, milliseconds);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return CreatedFromUnixMilliseconds(milliseconds);
}

}  // namespace

std::string ImportSummary::Text() const {
    return "Imported " + std::to_string(imported) + ", skipped " + std::to_string(skipped) +
           ", refused " + std::to_string(refused) + ".";
}

ImportSummary ImportCsv(std::string_view text, RecordStore& records, double now) {
    // Counted before anything is kept: the header and one row per free place.
    const std::size_t room =
        records.size() < kMaxSlots ? static_cast<std::size_t>(kMaxSlots) - records.size() : 0;
    ZeroedRows parsed;
    try {
        parsed.rows = ParseCsv(text, room + 1);
    } catch (const ECsvTooManyRows& tooMany) {
        throw ECsvError("The file holds " + std::to_string(tooMany.Rows() - 1) +
                        " records; with the " + std::to_string(records.size()) +
                        " slots of the safe that is more than " + std::to_string(kMaxSlots));
    }
    if (parsed.rows.empty()) {
        throw ECsvError("The file holds no header row");
    }
    const auto layout = DetectCsvFormat(parsed.rows.front());
    if (!layout) {
        std::string found;
        for (const auto& name : parsed.rows.front()) {
            found += (found.empty() ? "" : ",") + name;
        }
        throw ECsvError("Unknown columns: " + found + ". Known exports: " + KnownCsvHeaders());
    }
    std::set<std::string> titles;
    for (const HeldRecord record : records) {
        if (InUse(record)) {
            titles.insert(ReadField(record, SafeField::Title));
        }
    }
    records.Reserve(parsed.rows.size() - 1);
    SlotBuffer slot;
    ImportSummary summary;
    for (std::size_t i = 1; i < parsed.rows.size(); ++i) {
        const std::string rowName = "Row " + std::to_string(i + 1);
        const ImportedRow row = MapCsvRow(*layout, parsed.rows[i]);
        EncodedRow encoded;
        if (const auto why = Encode(row, encoded)) {
            ++summary.refused;
            summary.lines.push_back(rowName + ": " + *why + "; not imported");
            continue;
        }
        std::string& title = encoded.texts[static_cast<std::size_t>(SafeField::Title)];
        title = TrimTitle(title);
        if (title.empty()) {
            ++summary.refused;
            summary.lines.push_back(rowName + ": it has no title and no link; not imported");
            continue;
        }
        if (!titles.insert(title).second) {
            ++summary.skipped;
            summary.lines.push_back("Skipped: a record titled " + core::Cp1251ToUtf8(title) +
                                    " exists");
            continue;
        }
        double created = now;
        if (!row.created.empty()) {
            if (const auto value = Created(row)) {
                created = *value;
            } else {
                summary.lines.push_back(rowName + ": the date \"" + row.created +
                                        "\" is not understood; the time of the import is used");
            }
        }
        slot.Zero();
        slot->InUse = 1;
        for (const auto& info : kSafeFields) {
            WriteField(*slot, info.field, encoded.texts[static_cast<std::size_t>(info.field)]);
        }
        WriteCreated(*slot, created);
        records.Append(*slot);
        ++summary.imported;
    }
    return summary;
}

}  // namespace quenzel::safe
