#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "safe/RecordStore.h"

namespace quenzel::safe {

// Where an imported row goes when the safe has its title: two accounts on one
// site (a browser names both rows after the host) both come in, the same
// account twice does not. Texts in code page 1251.
class CsvTwins {
  public:
    explicit CsvTwins(const RecordStore& records);

    struct Placement {
        bool sameAccount = false;  // a record of this title chain has the login and password
        std::string title;         // the title to import under; empty when none fits
    };
    // Tries the title, then "title (login)", then "title (2)", "title (3)"…: the
    // first one no record has is the row's, unless one on the way holds the
    // row's login and password.
    Placement Place(const std::string& title, const std::string& login,
                    const std::string& password) const;
    // The record just appended to records under title.
    void Added(const std::string& title);

  private:
    bool SameAccount(const std::string& title, const std::string& login,
                     const std::string& password) const;

    const RecordStore& records_;
    std::map<std::string, std::vector<std::size_t>> byTitle_;
};

}  // namespace quenzel::safe
