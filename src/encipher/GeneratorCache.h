#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

#include "crypto/Zorvek.h"

namespace quenzel::encipher {

// Data generators already made in a batch, by the name bytes that key them
// (FileNameKeyBytes). The folder plays no part in a file's key, so files of the
// same name in many folders (index.html, README, IMG_0001.JPG) share one and it
// is made once. Holds at most `capacity`; the oldest goes first. Its owner locks.
class GeneratorCache {
  public:
    explicit GeneratorCache(size_t capacity) : capacity_(capacity) {}

    // A copy of the generator kept for name, if any.
    std::optional<crypto::TZORVEK> Find(const std::string& name) const;
    bool Contains(const std::string& name) const { return byName_.contains(name); }
    void Keep(const std::string& name, const crypto::TZORVEK& generator);

  private:
    size_t capacity_;
    std::unordered_map<std::string, crypto::TZORVEK> byName_;  // each zeroes itself when let go
    std::deque<std::string> order_;                            // oldest first
};

}  // namespace quenzel::encipher
