#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/StoppableThread.h"
#include "crypto/Zorvek.h"
#include "encipher/FileKeystream.h"
#include "encipher/GeneratorCache.h"
#include "key/Key.h"

namespace quenzel::encipher {

// The data generators of a batch's files, made a few at a time side by side (see
// MakeFileGenerators): a worker that needs one makes it together with those of
// the next files likely to need one, and their workers take them when their turn
// comes. A generator depends on the file's name and the key only, so one made
// ahead never goes stale, and files of the same name share one (GeneratorCache).
//
// A small file's whole keystream is drawn with its generator, side by side too.
//
// With a thread of its own (makeAhead) it also makes them a few files ahead of
// the workers: when they are fewer than the cores, a worker waiting for its
// file's flush would otherwise leave its core idle.
class GeneratorsAhead {
  public:
    // likelyLength(i): how many bytes of keystream files[i] will probably take,
    // or none when it will probably not be transformed: none is made ahead for it.
    GeneratorsAhead(const key::Key& key, const std::vector<std::string>& files,
                    std::function<std::optional<int64_t>(size_t index)> likelyLength,
                    bool makeAhead = false);
    ~GeneratorsAhead();
    GeneratorsAhead(const GeneratorsAhead&) = delete;
    GeneratorsAhead& operator=(const GeneratorsAhead&) = delete;

    // The data keystream of files[index], which takes length bytes of it. Waits
    // while another worker is making it.
    FileKeystream Take(size_t index, int64_t length);

  private:
    // kAwaited: being made, and a worker waits for it.
    enum State : int { kNone, kMaking, kAwaited, kMade, kTaken };

    struct Wanted {
        size_t index;
        int64_t length = 0;  // of its keystream, as far as known
    };
    // Makes the keystreams of group (each marked kMaking), a small file's drawn
    // whole: the first returned, the others kept for their workers; or, with
    // keepAll, every one kept. On a failure they are left for their own
    // workers to make.
    std::optional<FileKeystream> Make(const std::vector<Wanted>& group, bool keepAll);
    // The files from `from` up to end likely to need a generator: until `fresh`
    // of them have a name no earlier file has (for the others one may be kept
    // already), or kCandidates in all. scanned: where it stopped. Outside mutex_.
    std::vector<Wanted> Candidates(size_t from, size_t end, size_t fresh, size_t& scanned) const;
    // Adds to group, while it has room, the candidates that still need making
    // under a name neither in it nor kept, marking them kMaking. Under mutex_.
    // Returns how many candidates it looked at.
    size_t Claim(const std::vector<Wanted>& candidates, std::vector<Wanted>& group);
    // Wakes the workers waiting for the generators of these files.
    void WakeWaiters(const std::vector<size_t>& awaited);
    void MakeAhead(std::stop_token stop);

    const key::Key& key_;
    const std::vector<std::string>& files_;
    const std::function<std::optional<int64_t>(size_t)> likelyLength_;
    // The bytes of each file's name that key its generator (PathKeyBytes).
    const std::vector<std::string> keyBytes_;
    // Whether an earlier / a later file has the same key bytes: what is made
    // for a file with one later is kept.
    std::vector<bool> nameEarlier_;
    std::vector<bool> nameLater_;
    std::mutex mutex_;
    // Changed under mutex_; atomic so that a worker can wait for its own file's.
    std::vector<std::atomic<int>> state_;
    std::unordered_map<size_t, FileKeystream> made_;
    GeneratorCache byName_;
    size_t passed_ = 0;  // files before this one were taken
    // While the thread making ahead waits: how far passed_ must come for it
    // to make a whole group (woken once a group, not once a file).
    size_t roomAt_ = SIZE_MAX;
    std::condition_variable_any room_;  // wakes on a stop too
    std::optional<core::StoppableThread> maker_;
};

}  // namespace quenzel::encipher
