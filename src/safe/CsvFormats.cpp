#include "safe/CsvFormats.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/SecureZero.h"
#include "core/Translate.h"
#include "safe/NoteLineBreaks.h"

namespace quenzel::safe {

namespace {

struct KnownHeader {
    CsvFormat format;
    const char* name;
    std::vector<std::string> columns;  // as the current version writes them
    // Lower case without blanks: what a header must name, and what it may.
    std::vector<std::string> required;
    std::vector<std::string> optional;
    std::vector<std::string> trailingOptional;  // may be missing at a row's end
    const char* variants;
};

// The fields KeePassXC has no column for, in layout order.
constexpr std::array kSafeOnlyFields = {
    SafeField::EMail,   SafeField::Phone,   SafeField::SecretQuestion, SafeField::Answer,
    SafeField::Creator, SafeField::Subject, SafeField::Replacement};

std::string Normalized(const std::string& name) {
    std::string out;
    for (const char c : name) {
        if (c != ' ' && c != '\t') {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

const std::vector<KnownHeader>& KnownHeaders() {
    static const std::vector<KnownHeader> headers = [] {
        std::vector<KnownHeader> known = {
            {CsvFormat::KeePassXC,
             "KeePassXC",
             {"Group", "Title", "Username", "Password", "URL", "Notes", "TOTP", "Icon",
              "Last Modified", "Created"},
             {"group", "title", "username", "password", "url", "notes"},
             {"totp", "icon", "lastmodified", "created"},
             {},
             core::TrLater(" (KeePassXC up to 2.6 and KeePassX 2: Group to Notes)")},
            {CsvFormat::Bitwarden,
             "Bitwarden",
             {"folder", "favorite", "type", "name", "notes", "fields", "reprompt", "login_uri",
              "login_username", "login_password", "login_totp"},
             {"type", "name", "notes", "fields", "login_uri", "login_username", "login_password"},
             {"folder", "favorite", "reprompt", "login_totp", "collections"},
             {},
             core::TrLater(" (also without reprompt, and organisations' with collections for "
                           "folder,favorite)")},
            {CsvFormat::Chromium,
             core::TrLater("Chromium-based browsers"),
             {"name", "url", "username", "password"},
             {"name", "url", "username", "password"},
             {"note"},
             {"note"},
             "[,note]"},
            {CsvFormat::Firefox,
             "Firefox",
             {"url", "username", "password", "httpRealm", "formActionOrigin", "guid", "timeCreated",
              "timeLastUsed", "timePasswordChanged"},
             {"url", "username", "password", "guid"},
             {"httprealm", "formactionorigin", "timecreated", "timelastused",
              "timepasswordchanged"},
             {},
             ""},
        };
        for (const SafeField field : kSafeOnlyFields) {
            known[0].optional.push_back(Normalized(FieldInfo(field).name));
        }
        return known;
    }();
    return headers;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return "";
    }
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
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

}  // namespace

std::optional<std::size_t> CsvLayout::Find(const std::string& name) const {
    const auto at = std::find(columns.begin(), columns.end(), name);
    if (at == columns.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(at - columns.begin());
}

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
    std::vector<std::string> names;
    for (const auto& name : header) {
        names.push_back(Normalized(name));
    }
    if (std::set<std::string>(names.begin(), names.end()).size() != names.size()) {
        return std::nullopt;  // which of two columns would count is anyone's guess
    }
    for (const auto& known : KnownHeaders()) {
        const bool all = std::all_of(known.required.begin(), known.required.end(),
                                     [&](const auto& name) { return Contains(names, name); });
        const bool onlyKnown = std::all_of(names.begin(), names.end(), [&](const auto& name) {
            return Contains(known.required, name) || Contains(known.optional, name);
        });
        if (!all || !onlyKnown) {
            continue;
        }
        CsvLayout layout{known.format, names};
        layout.requiredFields = names.size();
        while (layout.requiredFields > 0 &&
               Contains(known.trailingOptional, names[layout.requiredFields - 1])) {
            --layout.requiredFields;
        }
        layout.safeColumns = known.format == CsvFormat::KeePassXC &&
                             layout.Find(Normalized(FieldInfo(SafeField::EMail).name)).has_value();
        return layout;
    }
    return std::nullopt;
}

std::string KnownCsvHeaders() {
    std::string text;
    for (const auto& known : KnownHeaders()) {
        text += text.empty() ? "" : "; ";
        text += core::Tr(known.name);
        text += ": ";
        for (size_t i = 0; i < known.columns.size(); ++i) {
            text += (i ? "," : "") + known.columns[i];
        }
        text += core::Tr(known.variants);
    }
    return text;
}

bool LooksLikeCsvHeader(const CsvRow& row) {
    // Most of its fields must be known names: a record whose title happens to be
    // one ("Notes") would otherwise show its password in the refusal.
    std::size_t knownNames = 0;
    for (const auto& field : row) {
        const std::string name = Trimmed(field);
        const bool plain =
            !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '_' ||
                       c == '-';
            });
        if (!plain) {
            return false;
        }
        bool knownName = false;
        for (const auto& known : KnownHeaders()) {
            knownName = knownName || Contains(known.required, Normalized(name)) ||
                        Contains(known.optional, Normalized(name));
        }
        knownNames += knownName ? 1 : 0;
    }
    return knownNames * 2 > row.size();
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
    auto column = [&](const std::string& name) -> const std::string& {
        static const std::string empty;
        const auto index = layout.Find(name);
        return index && *index < row.size() ? row[*index] : empty;
    };
    auto set = [&out](SafeField field, const std::string& text) {
        out.texts[static_cast<size_t>(field)] = text;
    };
    auto addTotp = [&](std::string& notes, const std::string& totp) {
        if (!totp.empty()) {
            notes = JoinedNotes(notes, "TOTP: " + totp);
        }
    };
    std::string login, link, notes;
    switch (layout.format) {
        case CsvFormat::KeePassXC:
            set(SafeField::Description, WithCrLf(column("group")));
            set(SafeField::Title, column("title"));
            login = column("username");
            set(SafeField::Password, column("password"));
            link = column("url");
            notes = WithCrLf(column("notes"));
            addTotp(notes, column("totp"));
            out.created = Trimmed(column("created"));
            if (layout.safeColumns) {
                for (const SafeField field : kSafeOnlyFields) {
                    set(field, column(Normalized(FieldInfo(field).name)));
                }
            }
            break;
        case CsvFormat::Bitwarden:
            // An organisation's export names its collections where a person's has a folder.
            set(SafeField::Description,
                WithCrLf(layout.Find("folder") ? column("folder") : column("collections")));
            set(SafeField::Title, column("name"));
            notes = JoinedNotes(WithCrLf(column("notes")), WithCrLf(column("fields")));
            link = column("login_uri");
            login = column("login_username");
            set(SafeField::Password, column("login_password"));
            addTotp(notes, column("login_totp"));
            break;
        case CsvFormat::Chromium:
            set(SafeField::Title, column("name"));
            link = column("url");
            login = column("username");
            set(SafeField::Password, column("password"));
            notes = WithCrLf(column("note"));
            break;
        case CsvFormat::Firefox:
            link = column("url");
            login = column("username");
            set(SafeField::Password, column("password"));
            out.created = Trimmed(column("timecreated"));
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
