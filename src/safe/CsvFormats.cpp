#include "safe/CsvFormats.h"

#include <strings.h>

#include <algorithm>

#include "core/SecureZero.h"

namespace quenzel::safe {

namespace {

struct KnownHeader {
    CsvFormat format;
    const char* name;
    std::vector<std::string> columns;
};

const std::vector<KnownHeader>& KnownHeaders() {
    static const std::vector<KnownHeader> headers = {
        {CsvFormat::KeePassXC,
         "KeePassXC",
         {"Group", "Title", "Username", "Password", "URL", "Notes", "TOTP", "Icon", "Last Modified",
          "Created"}},
        {CsvFormat::Bitwarden,
         "Bitwarden",
         {"folder", "favorite", "type", "name", "notes", "fields", "reprompt", "login_uri",
          "login_username", "login_password", "login_totp"}},
        {CsvFormat::Chromium, "Chromium-based browsers", {"name", "url", "username", "password"}},
        {CsvFormat::Firefox,
         "Firefox",
         {"url", "username", "password", "httpRealm", "formActionOrigin", "guid", "timeCreated",
          "timeLastUsed", "timePasswordChanged"}},
    };
    return headers;
}

// The fields KeePassXC has no column for, in layout order.
constexpr std::array kSafeOnlyFields = {
    SafeField::EMail,   SafeField::Phone,   SafeField::SecretQuestion, SafeField::Answer,
    SafeField::Creator, SafeField::Subject, SafeField::Replacement};

std::string Trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return "";
    }
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

bool SameName(const std::string& found, const std::string& known) {
    const std::string name = Trimmed(found);
    return name.size() == known.size() && strcasecmp(name.c_str(), known.c_str()) == 0;
}

bool StartsWithColumns(const CsvRow& header, const std::vector<std::string>& columns) {
    if (header.size() < columns.size()) {
        return false;
    }
    return std::equal(columns.begin(), columns.end(), header.begin(), SameName);
}

// Any line break becomes CR LF, as the page's memos deliver text.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string JoinedNotes(const std::string& notes, const std::string& more) {
    if (more.empty()) {
        return notes;
    }
    return notes.empty() ? more : notes + "\r\n" + more;
}

bool LooksLikeEMail(const std::string& text) {
    const auto at = text.find('@');
    return at != std::string::npos && at > 0 && text.find('.', at) != std::string::npos &&
           text.find_first_of(" \t\r\n") == std::string::npos;
}

const std::string& Column(const CsvRow& row, size_t index) {
    static const std::string empty;
    return index < row.size() ? row[index] : empty;
}

}  // namespace

ImportedRow::~ImportedRow() {
    for (auto& text : texts) {
        core::SecureZero(text.data(), text.size());
    }
}

CsvRow ExportHeader() {
    CsvRow header = KnownHeaders()[0].columns;
    for (const SafeField field : kSafeOnlyFields) {
        header.push_back(FieldInfo(field).name);
    }
    return header;
}

std::optional<CsvLayout> DetectCsvFormat(const CsvRow& header) {
    for (const auto& known : KnownHeaders()) {
        const size_t count = known.columns.size();
        if (!StartsWithColumns(header, known.columns)) {
            continue;
        }
        CsvLayout layout{known.format};
        if (header.size() == count) {
            return layout;
        }
        if (known.format == CsvFormat::Chromium && header.size() == count + 1 &&
            SameName(header[count], "note")) {
            layout.chromiumNote = true;
            return layout;
        }
        if (known.format == CsvFormat::KeePassXC && StartsWithColumns(header, ExportHeader()) &&
            header.size() == ExportHeader().size()) {
            layout.safeColumns = true;
            return layout;
        }
    }
    return std::nullopt;
}

std::string KnownCsvHeaders() {
    std::string text;
    for (const auto& known : KnownHeaders()) {
        text += text.empty() ? "" : "; ";
        text += known.name;
        text += ": ";
        for (size_t i = 0; i < known.columns.size(); ++i) {
            text += (i ? "," : "") + known.columns[i];
        }
        if (known.format == CsvFormat::Chromium) {
            text += "[,note]";
        }
    }
    return text;
}

std::string UrlHost(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) {
        return Trimmed(url);
    }
    std::string host = url.substr(scheme + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    if (const auto at = host.rfind('@'); at != std::string::npos) {
        host.erase(0, at + 1);
    }
    if (!host.empty() && host.front() == '[') {
        return host.substr(0, host.find(']') + 1);  // an IPv6 address keeps its colons
    }
    return host.substr(0, host.find(':'));
}

ImportedRow MapCsvRow(const CsvLayout& layout, const CsvRow& row) {
    ImportedRow out;
    auto set = [&out](SafeField field, const std::string& text) {
        out.texts[static_cast<size_t>(field)] = text;
    };
    std::string login, link, notes;
    switch (layout.format) {
        case CsvFormat::KeePassXC: {
            set(SafeField::Description, WithCrLf(Column(row, 0)));
            set(SafeField::Title, Column(row, 1));
            login = Column(row, 2);
            set(SafeField::Password, Column(row, 3));
            link = Column(row, 4);
            notes = WithCrLf(Column(row, 5));
            if (!Column(row, 6).empty()) {
                notes = JoinedNotes(notes, "TOTP: " + Column(row, 6));
            }
            out.created = Trimmed(Column(row, 9));
            if (layout.safeColumns) {
                for (size_t i = 0; i < kSafeOnlyFields.size(); ++i) {
                    set(kSafeOnlyFields[i], Column(row, 10 + i));
                }
            }
            break;
        }
        case CsvFormat::Bitwarden:
            set(SafeField::Description, WithCrLf(Column(row, 0)));
            set(SafeField::Title, Column(row, 3));
            notes = JoinedNotes(WithCrLf(Column(row, 4)), WithCrLf(Column(row, 5)));
            link = Column(row, 7);
            login = Column(row, 8);
            set(SafeField::Password, Column(row, 9));
            if (!Column(row, 10).empty()) {
                notes = JoinedNotes(notes, "TOTP: " + Column(row, 10));
            }
            break;
        case CsvFormat::Chromium:
            set(SafeField::Title, Column(row, 0));
            link = Column(row, 1);
            login = Column(row, 2);
            set(SafeField::Password, Column(row, 3));
            notes = layout.chromiumNote ? WithCrLf(Column(row, 4)) : "";
            break;
        case CsvFormat::Firefox:
            link = Column(row, 0);
            login = Column(row, 1);
            set(SafeField::Password, Column(row, 2));
            out.created = Trimmed(Column(row, 6));
            out.createdIsUnixMilliseconds = true;
            break;
    }
    std::string& title = out.texts[static_cast<size_t>(SafeField::Title)];
    if (Trimmed(title).empty()) {
        title = UrlHost(link);
    }
    set(SafeField::Login, login);
    set(SafeField::Link, link);
    set(SafeField::OtherInfo, notes);
    if (!layout.safeColumns && LooksLikeEMail(login)) {
        set(SafeField::EMail, login);
    }
    core::SecureZero(login.data(), login.size());
    core::SecureZero(notes.data(), notes.size());
    return out;
}

}  // namespace quenzel::safe
