#include "encipher/GeneratorCache.h"

namespace quenzel::encipher {

std::optional<crypto::TZORVEK> GeneratorCache::Find(const std::string& name) const {
    const auto found = byName_.find(name);
    if (found == byName_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void GeneratorCache::Keep(const std::string& name, const crypto::TZORVEK& generator) {
    if (capacity_ == 0 || !byName_.try_emplace(name, generator).second) {
        return;
    }
    order_.push_back(name);
    if (order_.size() > capacity_) {
        byName_.erase(order_.front());
        order_.pop_front();
    }
}

}  // namespace quenzel::encipher
