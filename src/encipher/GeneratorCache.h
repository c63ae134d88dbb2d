#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "crypto/Zorvek.h"

namespace quenzel::encipher {

// Data generators already made in a batch, kept for the files still to come
// whose names have the same key bytes (PathKeyBytes): the folder plays no part
// in a file's key, so the files of one name in many folders (index.html,
// README, IMG_0001.JPG) share one. They are key material: they live on secret
// pages, and each is let go when its last file takes it. When all `capacity`
// slots are in use, further ones are not kept. Its owner locks.
class GeneratorCache {
  public:
    explicit GeneratorCache(size_t capacity) : capacity_(capacity) {}
    ~GeneratorCache();
    GeneratorCache(const GeneratorCache&) = delete;
    GeneratorCache& operator=(const GeneratorCache&) = delete;

    // A copy of the one kept for name; with last, it is let go.
    std::optional<crypto::TZORVEK> Take(const std::string& name, bool last);
    bool Contains(const std::string& name) const { return slotOf_.contains(name); }
    // Keeps a copy where there is room. Never throws: one not kept is made again.
    void Keep(const std::string& name, const crypto::TZORVEK& generator) noexcept;

  private:
    size_t capacity_;
    crypto::TZORVEK* slots_ = nullptr;  // capacity_ of them, allocated at the first Keep
    std::vector<size_t> free_;
    std::unordered_map<std::string, size_t> slotOf_;
};

}  // namespace quenzel::encipher
