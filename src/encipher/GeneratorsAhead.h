#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "crypto/Zorvek.h"
#include "key/Key.h"

namespace quenzel::encipher {

// The data generators of a batch's files, made a few at a time side by side (see
// MakeFileGenerators): a worker that needs one makes it together with those of
// the next files likely to need one, and their workers take them when their turn
// comes. A generator depends on the file's name and the key only, so one made
// ahead never goes stale.
class GeneratorsAhead {
  public:
    // likelyNeeded(i): whether files[i] will probably be transformed; none is
    // made ahead for a file that is not.
    GeneratorsAhead(const key::Key& key, const std::vector<std::string>& files,
                    std::function<bool(size_t index)> likelyNeeded);
    GeneratorsAhead(const GeneratorsAhead&) = delete;
    GeneratorsAhead& operator=(const GeneratorsAhead&) = delete;

    // The data generator of files[index]. Waits while another worker is making it.
    crypto::TZORVEK Take(size_t index);

  private:
    enum State : int { kNone, kMaking, kMade, kTaken };

    // Wakes whoever waits for the generators of group[1...].
    void WakeWaiters(const std::vector<size_t>& group);

    const key::Key& key_;
    const std::vector<std::string>& files_;
    const std::function<bool(size_t)> likelyNeeded_;
    std::mutex mutex_;
    // Changed under mutex_; atomic so that a worker can wait for its own file's.
    std::vector<std::atomic<int>> state_;
    std::unordered_map<size_t, crypto::TZORVEK> made_;
};

}  // namespace quenzel::encipher
