#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>

namespace quenzel::batch {

// Lets at most `slots` items of a list through at once, except that an item
// below every one holding a slot goes through at once. In a run reported in
// list order the item being reported is such an item: it never waits behind
// later ones, during which it would report nothing and a stop asked would go
// unseen. (So a few more than slots may be through at once, briefly.)
class LowestFirstGate {
  public:
    explicit LowestFirstGate(int slots);
    LowestFirstGate(const LowestFirstGate&) = delete;
    LowestFirstGate& operator=(const LowestFirstGate&) = delete;

    // Waits until item index may go through, and lets it.
    void Enter(size_t index);
    // Lets item index through if it may go now; whether it went.
    bool TryEnter(size_t index);
    // Item index, let through before, is done.
    void Leave(size_t index);

  private:
    bool MayEnter(size_t index) const;  // under mutex_

    const size_t slots_;
    std::mutex mutex_;
    std::condition_variable left_;
    std::set<size_t> holders_;
};

}  // namespace quenzel::batch
