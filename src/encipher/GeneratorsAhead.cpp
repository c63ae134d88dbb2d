#include "encipher/GeneratorsAhead.h"

#include <string_view>

#include "encipher/FileGenerator.h"

namespace quenzel::encipher {

namespace {

// As many as one core makes side by side; the files after index that are looked at.
constexpr size_t kSideBySide = 3;
constexpr size_t kLookAhead = 8;

}  // namespace

GeneratorsAhead::GeneratorsAhead(const key::Key& key, const std::vector<std::string>& files,
                                 std::function<bool(size_t index)> likelyNeeded)
    : key_(key),
      files_(files),
      likelyNeeded_(std::move(likelyNeeded)),
      state_(files.size()) {}  // each kNone: a value-initialised atomic is 0

crypto::TZORVEK GeneratorsAhead::Take(size_t index) {
    {
        std::unique_lock lock(mutex_);
        while (state_[index] == kMaking) {
            // Waits on this file's state alone: a condition shared by every worker
            // woke them all each time any generator was made.
            lock.unlock();
            state_[index].wait(kMaking);
            lock.lock();
        }
        if (state_[index] == kMade) {
            auto made = made_.extract(index);
            state_[index] = kTaken;
            return std::move(made.mapped());
        }
        state_[index] = kMaking;
    }
    // Asked outside the lock, which the other workers would wait for meanwhile.
    std::vector<size_t> likely;
    for (size_t j = index + 1; likelyNeeded_ && j < files_.size() && j <= index + kLookAhead; ++j) {
        if (likelyNeeded_(j)) {
            likely.push_back(j);
        }
    }
    std::vector<size_t> group{index};
    {
        const std::lock_guard lock(mutex_);
        for (const size_t j : likely) {
            if (group.size() == kSideBySide) {
                break;
            }
            if (state_[j] == kNone) {
                state_[j] = kMaking;
                group.push_back(j);
            }
        }
    }
    std::vector<crypto::TZORVEK> made;
    try {
        std::vector<std::string_view> paths;
        for (const size_t i : group) {
            paths.emplace_back(files_[i]);
        }
        made = MakeFileGenerators(paths, key_);
    } catch (...) {
        {
            const std::lock_guard lock(mutex_);
            for (const size_t i : group) {
                state_[i] = kNone;  // their own workers make them
            }
        }
        WakeWaiters(group);
        throw;
    }
    bool others = group.size() > 1;
    {
        const std::lock_guard lock(mutex_);
        state_[index] = kTaken;
        for (size_t k = 1; k < group.size(); ++k) {
            made_.emplace(group[k], std::move(made[k]));
            state_[group[k]] = kMade;
        }
    }
    if (others) {
        WakeWaiters(group);
    }
    return std::move(made[0]);
}

void GeneratorsAhead::WakeWaiters(const std::vector<size_t>& group) {
    for (size_t k = 1; k < group.size(); ++k) {
        state_[group[k]].notify_all();
    }
}

}  // namespace quenzel::encipher
