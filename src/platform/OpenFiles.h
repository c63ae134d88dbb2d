#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>

namespace quenzel::platform {

// The files other processes hold open, as (device, inode) pairs, read from
// /proc/*/fd. Only processes the user may inspect are visible, which is the
// point: the user's own programs and their open documents.
class OpenFiles {
  public:
    static OpenFiles OfOtherProcesses(const std::string& procRoot = "/proc");

    bool HoldsOpen(std::pair<dev_t, ino_t> identity) const { return files_.count(identity) != 0; }
    size_t Count() const { return files_.size(); }

  private:
    std::set<std::pair<dev_t, ino_t>> files_;
};

}  // namespace quenzel::platform
