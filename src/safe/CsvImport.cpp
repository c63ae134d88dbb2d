/*
 * Turns the text of a CSV export into records appended to a RecordStore. ImportCsv checks the
 * encoding, parses, recognises the header, then takes each row through mapping, encoding to code
 * page 1251, the choice of a title and the write into one reused slot. What is wrong with the
 * whole file throws before the first record is appended; what is wrong with one row only adds a
 * line to the summary, and the loop goes on. The structs that hold plain text zero it in their
 * destructors.
 */
#include "safe/CsvImport.h"

#include <charconv>
#include <set>

#include "core/EscapeControls.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "core/Translate.h"
#include "safe/CreatedTime.h"
#include "safe/CsvFormats.h"
#include "safe/CsvText.h"
#include "safe/CsvTwins.h"
#include "safe/SafeCommands.h"
#include "safe/SafeContainer.h"
#include "safe/SlotBuffer.h"

namespace quenzel::safe {

namespace {

// Drops one trailing colon, so that a label "Login:" is quoted in a message as "Login".
std::string Label(SafeField field) {
    std::string label = core::Tr(FieldInfo(field).label);
    if (!label.empty() && label.back() == ':') {
        label.pop_back();
    }
    return label;
}

// The parsed rows hold every password in the clear.
struct ZeroedRows {
    std::vector<NumberedRow> rows;
    // Runs when ImportCsv throws too, so the rows are also zeroed when the header is refused.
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

// Returns why the row is refused, or nullopt once all of encoded is filled. After a refusal
// encoded holds only the fields before the bad one, so the caller must drop it.
std::optional<std::string> Encode(const ImportedRow& row, EncodedRow& encoded) {
    for (const auto& info : kSafeFields) {
        const auto index = static_cast<std::size_t>(info.field);
        // Checked before the conversion because a NUL would convert without complaint and then end
        // a zero-terminated field early when it is read back.
        if (const auto why = UnreadableText(row.texts[index])) {
            // Translators: %1 is a field of a record ("Login"), %2 what is wrong with it.
            return core::Fill(core::Tr("\"%1\" %2"), {Label(info.field), *why});
        }
        auto text = core::Utf8ToCp1251(row.texts[index]);
        if (!text) {
            return core::Fill(
                core::Tr("\"%1\" holds a character that code page Windows-1251 cannot hold"),
                {Label(info.field)});
        }
        encoded.texts[index] = std::move(*text);
        // A zero-terminated field may fill its whole size, as ReadField takes all of it when it
        // finds no zero; the others carry a length byte and share one limit. The size is taken
        // after the conversion: a Cyrillic letter of two bytes in UTF-8 counts as one here.
        const std::size_t limit = info.zeroTerminated ? info.size : kShortTextMax;
        if (encoded.texts[index].size() > limit) {
            return core::Fill(core::Tr("\"%1\" is too long (%2 bytes; it holds %3)"),
                              {Label(info.field), std::to_string(encoded.texts[index].size()),
                               std::to_string(limit)});
        }
    }
    return std::nullopt;
}

// The date in the form WriteCreated takes; nullopt makes ImportCsv fall back to the time of the
// import.
std::optional<double> Created(const ImportedRow& row) {
    if (!row.createdIsUnixMilliseconds) {
        if (!IsCalendarDay(row.created)) {
            return std::nullopt;  // else 31 February would quietly be 3 March
        }
        return CreatedFromIso(row.created);
    }
    int64_t milliseconds = 0;
    const char* end = row.created.data() + row.created.size();
    // from_chars stops at the first character that is no digit, so "1700000000000x" gives a number
    // but leaves stop short of end, and is refused below. An empty text or a number past int64
    // comes back as an error.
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

// Messages are built in UTF-8 while titles are compared and stored in code page 1251, so a title
// is converted back before it is shown.
std::string Shown(const std::string& cp1251) {
    return core::EscapeControls(core::Cp1251ToUtf8(cp1251));
}

// Names the columns only when the row reads as a header: a file without one
// would show its first password.
ECsvError UnknownHeader(const CsvRow& header) {
    if (!LooksLikeCsvHeader(header)) {
        return ECsvError(core::Fill(
            core::Tr("the first row is not a header of a known export. Known exports: %1"),
            {KnownCsvHeaders()}));
    }
    std::string found;
    for (const auto& name : header) {
        found += (found.empty() ? "" : ",") + name;
    }
    return ECsvError(core::Fill(core::Tr("Unknown columns: %1. Known exports: %2"),
                                {core::EscapeControls(found), KnownCsvHeaders()}));
}

// Why a row's fields do not line up with the header's columns; a row may only
// lack trailing columns that hold nothing of the account (a browser's note).
std::optional<std::string> RefuseFieldCount(const CsvLayout& layout, const CsvRow& row) {
    // With 9 columns of which 8 are required, rows of 8 and 9 fields pass; 7 and 10 are refused.
    if (row.size() <= layout.columns.size() && row.size() >= layout.requiredFields) {
        return std::nullopt;
    }
    return core::Fill(core::Tr("it has %1 fields where the header has %2"),

                      {std::to_string(row.size()), std::to_string(layout.columns.size())});
}

}  // namespace

std::string ImportSummary::Text() const {
    return core::Fill(core::Tr("Imported %1, skipped %2, refused %3."),
                      {std::to_string(imported), std::to_string(skipped), std::to_string(refused)});
}

ImportSummary ImportCsv(std::string_view text, RecordStore& records, double now) {
    // Counted before anything is kept: the header and one row per free place.
    const std::size_t room =
        records.size() < kMaxSlots ? static_cast<std::size_t>(kMaxSlots) - records.size() : 0;
    ZeroedRows parsed;
    // Comes before the parser, which would otherwise be handed UTF-16 or UTF-32 bytes as if they
    // were UTF-8.
    RefuseOtherEncodings(text);
    try {
        // The extra row is the header. If 97 of 100 slots were there, room would be 3 and the
        // parser could return 4 rows; in a full safe a lone header still parses. Slots not in use
        // count as taken, since records are only appended.
        parsed.rows = ParseNumberedCsv(text, room + 1);
    } catch (const ECsvTooManyRows& tooMany) {
        // One is taken off for the header, both in the number shown and in the choice of the
        // plural form.
        throw ECsvError(core::Fill(core::TrN("The file holds %1 records; with the %2 slots of the "
                                             "safe that is more than %3",
                                             "The file holds %1 records; with the %2 slots of the "
                                             "safe that is more than %3",
                                             tooMany.Rows() - 1),
                                   {std::to_string(tooMany.Rows() - 1),
                                    std::to_string(records.size()), std::to_string(kMaxSlots)}));
    }
    // The header is read with front(), which needs at least one row.
    if (parsed.rows.empty()) {
        throw ECsvError(core::Tr("The file holds no header row"));
    }
    const auto layout = DetectCsvFormat(parsed.rows.front().fields);
    if (!layout) {
        throw UnknownHeader(parsed.rows.front().fields);
    }
    // Indexes the titles already in the safe. From here on every Append needs its Added, or later
    // rows would not see the new record.
    CsvTwins twins(records);
    // An upper limit: rows that are skipped or refused below are counted too.
    records.Reserve(parsed.rows.size() - 1);
    SlotBuffer slot;
    ImportSummary summary;
    for (std::size_t i = 1; i < parsed.rows.size(); ++i) {
        const std::string line = std::to_string(parsed.rows[i].line);
        // Only records the refusal; the caller has to continue to the next row itself.
        auto refuse = [&](const std::string& why) {
            ++summary.refused;
            summary.lines.push_back(core::Fill(core::Tr("Line %1: %2; not imported"), {line, why}));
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
        // title is a reference into encoded, so trimming it here, and replacing it below, changes
        // what WriteField stores.
        title = TrimTitle(title);
        if (title.empty()) {
            refuse(core::Tr("it has no title and no link"));
            continue;
        }
        // All three texts are in code page 1251, as the records' fields are, so they can be
        // compared byte for byte.
        const auto place =
            twins.Place(title, encoded.texts[static_cast<std::size_t>(SafeField::Login)],
                        encoded.texts[static_cast<std::size_t>(SafeField::Password)]);
        if (place.sameAccount) {
            ++summary.skipped;
            // place.title is the title of the record that matched, which may be a later one of the
            // chain, such as "Mail (2)", and not the row's own.
            summary.lines.push_back(core::Fill(
                core::Tr("Skipped: line %1, a record titled %2 has the same login and password"),
                {line, Shown(place.title)}));
            continue;
        }
        if (place.title.empty()) {
            refuse(core::Tr("its title is taken and no distinct one fits"));
            continue;
        }
        if (place.title != title) {
            summary.lines.push_back(
                core::Fill(core::Tr("Line %1: a record titled %2 exists; imported as %3"),
                           {line, Shown(title), Shown(place.title)}));
            // Needs no new length check: Place returns no title longer than kShortTextMax, the
            // limit Encode applied.
            title = place.title;
        }
        double created = now;
        // A row without a date gets now silently; one whose date cannot be used gets now as well,
        // but with a line in the summary.
        if (!row.created.empty()) {
            if (const auto value = Created(row)) {
                created = *value;
            } else {
                summary.lines.push_back(core::Fill(
                    core::Tr("Line %1: its date is not understood; the time of the import is used"),
                    {line}));
            }
        }
        // The buffer is shared by all rows. Without this, the end of a longer text from the row
        // before could lie behind a shorter one, and HoldRecord keeps such bytes.
        slot.Zero();
        slot->InUse = 1;
        for (const auto& info : kSafeFields) {
            WriteField(*slot, info.field, encoded.texts[static_cast<std::size_t>(info.field)]);
        }
        WriteCreated(*slot, created);
        records.Append(*slot);
        // Must follow the Append directly, since Added takes the last record of the store as the
        // one meant. title is by now the one the record was stored under.
        twins.Added(title);
        ++summary.imported;
    }
    return summary;
}

}  // namespace quenzel::safe
