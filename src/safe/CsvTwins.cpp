/*
 * Finds the title under which an imported row can be stored, or the record that already holds its
 * account. An index from title to record positions is built once from the records in use; Place
 * only reads it, and Added extends it after each append, so rows of one file are also compared
 * with each other.
 */
#include "safe/CsvTwins.h"

#include "core/SecureZero.h"
#include "safe/HeldRecord.h"
#include "safe/SafeRecord.h"

namespace quenzel::safe {

CsvTwins::CsvTwins(const RecordStore& records) : records_(records) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (InUse(records[i])) {
            // Positions are kept, not HeldRecord views, which end when the store changes.
            byTitle_[ReadField(records[i], SafeField::Title)].push_back(i);
        }
    }
}

bool CsvTwins::SameAccount(const std::string& title, const std::string& login,
                           const std::string& password) const {
    // at() throws for a title not in the index, so Place asks count first. Several records may
    // share one title.
    for (const std::size_t index : byTitle_.at(title)) {
        std::string theirLogin = ReadField(records_[index], SafeField::Login);
        std::string theirPassword = ReadField(records_[index], SafeField::Password);
        const bool same = theirLogin == login && theirPassword == password;
        core::SecureZero(theirLogin.data(), theirLogin.size());
        core::SecureZero(theirPassword.data(), theirPassword.size());
        if (same) {
            return true;
        }
    }
    return false;
}

CsvTwins::Placement CsvTwins::Place(const std::string& title, const std::string& login,
                                    const std::string& password) const {
    // Each record takes at most one title of the chain, so one past them is free.
    for (std::size_t step = 0; step <= records_.size() + 2; ++step) {
        std::string candidate = title;
        if (step == 1) {
            if (login.empty()) {
                continue;
            }
            candidate += " (" + login + ")";
        } else if (step > 1) {
            candidate += " (" + std::to_string(step) + ")";
        }
        // A login too long to append is passed over, as " (2)" may still fit. The title itself or
        // a number that does not fit ends the search, for later numbers are no shorter.
        if (candidate.size() > kShortTextMax) {
            if (step == 1) {
                continue;
            }
            return {};
        }
        if (byTitle_.count(candidate) == 0) {
            return {false, candidate};
        }
        if (SameAccount(candidate, login, password)) {
            return {true, candidate};
        }
    }
    return {};
}

void CsvTwins::Added(const std::string& title) {
    byTitle_[title].push_back(records_.size() - 1);
}

}  // namespace quenzel::safe
