#include "safe/CsvImport.h"

#include <charconv>
#include <set>

#include "core/EscapeControls.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "safe/CreatedTime.h"
#include "safe/CsvFormats.h"
#include "safe/CsvText.h"
#include "safe/CsvTwins.h"
#include "safe/SafeCommands.h"
#include "safe/SafeContainer.h"
#include "safe/SlotBuffer.h"

namespace quenzel::safe {

namespace {

std::string Label(SafeField field) {
    std::string label = FieldInfo(field).label;
    if (!label.empty() && label.back() == ':') {
        label.pop_back();
    }
    return label;
}

// The parsed rows hold every password in the clear.
struct ZeroedRows {
    std::vector<NumberedRow> rows;
    ~ZeroedRows() {
        for (auto& row : rows) {
            for (auto& field : row.fields) {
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
        if (const auto why = UnreadableText(row.texts[index])) {
            return "\"" + Label(info.field) + "\" " + *why;
        }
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
        if (!IsCalendarDay(row.created)) {
            return std::nullopt;  // else 31 February would quietly be 3 March
        }
        return CreatedFromIso(row.created);
    }
    int64_t milliseconds = 0;
    const char* end = row.created.data() + row.created.size();
    const auto [stop, error] = std::from_chars(row.created.data(), end, milliseconds);
    // Firefox counts from 1970 and writes no date before it: 0 or less stands
    // for none. Past 9999 the page could show it only as a number (and near
    // int64's end the sum would overflow).
    constexpr int64_t kPastLast = 253402214400000;  // 9999-12-31T00:00:00Z, a day's margin
    if (error != std::errc() || stop != end || milliseconds <= 0 || milliseconds >= kPastLast) {
        return std::nullopt;
    }
    return CreatedFromUnixMilliseconds(milliseconds);
}

std::string Shown(const std::string& cp1251) {
    return core::EscapeControls(core::Cp1251ToUtf8(cp1251));
}

// Names the columns only when the row reads as a header: a file without one
// would show its first password.
ECsvError UnknownHeader(const CsvRow& header) {
    const std::string known = ". Known exports: " + KnownCsvHeaders();
    if (!LooksLikeCsvHeader(header)) {
        return ECsvError("the first row is not a header of a known export" + known);
    }
    std::string found;
    for (const auto& name : header) {
        found += (found.empty() ? "" : ",") + name;
    }
    return ECsvError("Unknown columns: " + core::EscapeControls(found) + known);
}

// Why a row's fields do not line up with the header's columns; a row may only
// lack trailing columns that hold nothing of the account (a browser's note).
std::optional<std::string> RefuseFieldCount(const CsvLayout& layout, const CsvRow& row) {
    if (row.size() <= layout.columns.size() && row.size() >= layout.requiredFields) {
        return std::nullopt;
    }
    return "it has " + std::to_string(row.size()) + " fields where the header has " +
           std::to_string(layout.columns.size());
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
    RefuseOtherEncodings(text);
    try {
        parsed.rows = ParseNumberedCsv(text, room + 1);
    } catch (const ECsvTooManyRows& tooMany) {
        throw ECsvError("The file holds " + std::to_string(tooMany.Rows() - 1) +
                        " records; with the " + std::to_string(records.size()) +
                        " slots of the safe that is more than " + std::to_string(kMaxSlots));
    }
    if (parsed.rows.empty()) {
        throw ECsvError("The file holds no header row");
    }
    const auto layout = DetectCsvFormat(parsed.rows.front().fields);
    if (!layout) {
        throw UnknownHeader(parsed.rows.front().fields);
    }
    CsvTwins twins(records);
    records.Reserve(parsed.rows.size() - 1);
    SlotBuffer slot;
    ImportSummary summary;
    for (std::size_t i = 1; i < parsed.rows.size(); ++i) {
        const std::string rowName = "Line " + std::to_string(parsed.rows[i].line);
        auto refuse = [&](const std::string& why) {
            ++summary.refused;
            summary.lines.push_back(rowName + ": " + why + "; not imported");
        };
        if (const auto why = RefuseFieldCount(*layout, parsed.rows[i].fields)) {
            refuse(*why);
            continue;
        }
        const ImportedRow row = MapCsvRow(*layout, parsed.rows[i].fields);
        EncodedRow encoded;
        if (const auto why = Encode(row, encoded)) {
            refuse(*why);
            continue;
        }
        std::string& title = encoded.texts[static_cast<std::size_t>(SafeField::Title)];
        title = TrimTitle(title);
        if (title.empty()) {
            refuse("it has no title and no link");
            continue;
        }
        const auto place =
            twins.Place(title, encoded.texts[static_cast<std::size_t>(SafeField::Login)],
                        encoded.texts[static_cast<std::size_t>(SafeField::Password)]);
        if (place.sameAccount) {
            ++summary.skipped;
            summary.lines.push_back("Skipped: line " + std::to_string(parsed.rows[i].line) +
                                    ", a record titled " + Shown(place.title) +
                                    " has the same login and password");
            continue;
        }
        if (place.title.empty()) {
            refuse("its title is taken and no distinct one fits");
            continue;
        }
        if (place.title != title) {
            summary.lines.push_back(rowName + ": a record titled " + Shown(title) +
                                    " exists; imported as " + Shown(place.title));
            title = place.title;
        }
        double created = now;
        if (!row.created.empty()) {
            if (const auto value = Created(row)) {
                created = *value;
            } else {
                summary.lines.push_back(
                    rowName + ": its date is not understood; the time of the import is used");
            }
        }
        slot.Zero();
        slot->InUse = 1;
        for (const auto& info : kSafeFields) {
            WriteField(*slot, info.field, encoded.texts[static_cast<std::size_t>(info.field)]);
        }
        WriteCreated(*slot, created);
        records.Append(*slot);
        twins.Added(title);
        ++summary.imported;
    }
    return summary;
}

}  // namespace quenzel::safe
