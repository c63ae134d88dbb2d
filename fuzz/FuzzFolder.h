#pragma once

#include <string>

namespace quenzel::fuzz {

// A private folder for the files a target writes, in memory when /dev/shm is
// there; removed at exit. Ends in "/".
const std::string& FuzzFolder();

}  // namespace quenzel::fuzz
