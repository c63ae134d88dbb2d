#include "encipher/GeneratorsAhead.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "core/SecureZero.h"
#include "encipher/FileGenerator.h"

namespace quenzel::encipher {

namespace {

std::vector<std::string> KeyBytesOf(const std::vector<std::string>& files) {
    std::vector<std::string> keyBytes;
    keyBytes.reserve(files.size());
    for (const auto& file : files) {
        keyBytes.push_back(PathKeyBytes(file));
    }
    return keyBytes;
}

// As many as one core makes side by side; the files after index that are
// looked at: beyond those that the other workers (up to 64) have taken.
constexpr size_t kSideBySide = crypto::TZORVEK::LanesAtOnce;
constexpr size_t kLookAhead = 96;
// How far the thread making ahead runs before the workers: far enough that the
// one worker's next files are always ready, no further (each holds a schedule).
constexpr size_t kMadeAhead = 4 * kSideBySide;
// Candidates looked at for a group: enough that names already made or kept do
// not leave it short.
constexpr size_t kCandidates = 4 * kSideBySide;
// Generators kept at once for later files of the same name: 784 KiB of secret pages.
constexpr size_t kNamesKept = 1024;
// Files up to this long get their whole keystream with their generator.
constexpr int64_t kDrawnWithGenerator = 16 * 1024;

}  // namespace

GeneratorsAhead::GeneratorsAhead(const key::Key& key, const std::vector<std::string>& files,
                                 std::function<std::optional<int64_t>(size_t index)> likelyLength,
                                 bool makeAhead)
    : key_(key),
      files_(files),
      likelyLength_(std::move(likelyLength)),
      keyBytes_(KeyBytesOf(files)),
      nameEarlier_(files.size()),
      nameLater_(files.size()),
      state_(files.size()),  // each kNone: a value-initialised atomic is 0
      byName_(kNamesKept) {
    std::unordered_map<std::string_view, size_t> last;  // by name: the latest file so far
    for (size_t i = 0; i < files.size(); ++i) {
        const auto [at, first] = last.try_emplace(keyBytes_[i], i);
        if (!first) {
            nameEarlier_[i] = true;
            nameLater_[at->second] = true;
            at->second = i;
        }
    }
    if (makeAhead && likelyLength_) {
        maker_.emplace([this](std::stop_token stop) { MakeAhead(stop); });
    }
}

GeneratorsAhead::~GeneratorsAhead() {
    if (maker_) {
        maker_->Stop();
    }
}

FileKeystream GeneratorsAhead::Take(size_t index, int64_t length) {
    {
        std::unique_lock lock(mutex_);
        passed_ = std::max(passed_, index + 1);
        if (passed_ >= roomAt_) {
            room_.notify_one();
        }
        while (state_[index] == kMaking || state_[index] == kAwaited) {
            // Waits on this file's state alone: a condition shared by every worker
            // woke them all each time any generator was made. Marked awaited,
            // so that only a generator someone waits for costs a wake-up.
            state_[index] = kAwaited;
            lock.unlock();
            state_[index].wait(kAwaited);
            lock.lock();
        }
        if (state_[index] == kMade) {
            auto made = made_.extract(index);
            state_[index] = kTaken;
            return std::move(made.mapped());
        }
        if (auto kept = byName_.Take(keyBytes_[index], !nameLater_[index])) {
            state_[index] = kTaken;
            return FileKeystream(std::move(*kept));
        }
        state_[index] = kMaking;
    }
    // Asked outside the lock, which the other workers would wait for meanwhile.
    // The next files are mostly in other workers' hands already: the ones
    // beyond them are made alongside.
    std::vector<Wanted> group{{index, length}};
    size_t scanned = 0;
    const std::vector<Wanted> likely = Candidates(
        index + 1, std::min(files_.size(), index + 1 + kLookAhead), kSideBySide - 1, scanned);
    {
        const std::lock_guard lock(mutex_);
        Claim(likely, group);
    }
    return std::move(*Make(group, false));
}

std::vector<GeneratorsAhead::Wanted> GeneratorsAhead::Candidates(size_t from, size_t end,
                                                                 size_t fresh,
                                                                 size_t& scanned) const {
    std::vector<Wanted> candidates;
    size_t found = 0;
    for (scanned = from;
         likelyLength_ && scanned < end && found < fresh && candidates.size() < kCandidates;
         ++scanned) {
        if (state_[scanned] != kNone) {
            continue;
        }
        if (const auto length = likelyLength_(scanned)) {
            found += nameEarlier_[scanned] ? 0 : 1;
            candidates.push_back({scanned, *length});
        }
    }
    return candidates;
}

size_t GeneratorsAhead::Claim(const std::vector<Wanted>& candidates, std::vector<Wanted>& group) {
    size_t looked = 0;
    for (; looked < candidates.size() && group.size() < kSideBySide; ++looked) {
        const Wanted& candidate = candidates[looked];
        const std::string& name = keyBytes_[candidate.index];
        const bool named = std::ranges::any_of(
            group, [&](const Wanted& member) { return keyBytes_[member.index] == name; });
        if (state_[candidate.index] == kNone && !named && !byName_.Contains(name)) {
            state_[candidate.index] = kMaking;
            group.push_back(candidate);
        }
    }
    return looked;
}

std::optional<FileKeystream> GeneratorsAhead::Make(const std::vector<Wanted>& group, bool keepAll) {
    std::vector<crypto::TZORVEK> made;
    std::vector<std::optional<crypto::TZORVEK>> keep(group.size());
    std::vector<std::vector<uint8_t>> drawn(group.size());
    std::vector<FileKeystream> keystreams;
    try {
        std::vector<std::string_view> paths;
        for (const Wanted& member : group) {
            paths.emplace_back(files_[member.index]);
        }
        made = MakeFileGenerators(paths, key_);
        // Kept as made: a later file of the name draws its stream from the start.
        for (size_t k = 0; k < group.size(); ++k) {
            if (nameLater_[group[k].index]) {
                keep[k].emplace(made[k]);
            }
        }
        std::vector<crypto::TZORVEK*> each;
        std::vector<uint8_t*> buffers;
        std::vector<int64_t> counts;
        for (size_t k = 0; k < group.size(); ++k) {
            const int64_t length = group[k].length;
            if (length > 0 && length <= kDrawnWithGenerator) {
                drawn[k].resize(static_cast<size_t>(length));
            }
            each.push_back(&made[k]);
            buffers.push_back(drawn[k].data());
            counts.push_back(static_cast<int64_t>(drawn[k].size()));
        }
        crypto::TZORVEK::FillBytesEach(each, buffers, counts);
        keystreams.reserve(group.size());
        for (size_t k = 0; k < group.size(); ++k) {
            keystreams.emplace_back(std::move(made[k]), std::move(drawn[k]));
        }
    } catch (...) {
        std::vector<size_t> awaited;
        {
            const std::lock_guard lock(mutex_);
            for (const Wanted& member : group) {
                if (state_[member.index] == kAwaited) {
                    awaited.push_back(member.index);
                }
                state_[member.index] = kNone;  // their own workers make them
            }
        }
        WakeWaiters(awaited);
        for (auto& bytes : drawn) {
            core::SecureZero(bytes.data(), bytes.size());
        }
        throw;
    }
    const size_t kept = keepAll ? 0 : 1;
    std::vector<size_t> awaited;
    {
        const std::lock_guard lock(mutex_);
        if (!keepAll) {
            state_[group[0].index] = kTaken;
        }
        for (size_t k = 0; k < group.size(); ++k) {
            if (keep[k]) {
                byName_.Keep(keyBytes_[group[k].index], *keep[k]);
            }
        }
        for (size_t k = kept; k < group.size(); ++k) {
            const size_t i = group[k].index;
            made_.emplace(i, std::move(keystreams[k]));
            if (state_[i] == kAwaited) {
                awaited.push_back(i);
            }
            state_[i] = kMade;
        }
    }
    WakeWaiters(awaited);
    if (keepAll) {
        return std::nullopt;
    }
    return std::move(keystreams[0]);
}

void GeneratorsAhead::WakeWaiters(const std::vector<size_t>& awaited) {
    for (const size_t i : awaited) {
        state_[i].notify_all();
    }
}

void GeneratorsAhead::MakeAhead(std::stop_token stop) {
    size_t next = 0;  // the files before it were looked at
    while (!stop.stop_requested()) {
        size_t end = 0;
        {
            std::unique_lock lock(mutex_);
            next = std::max(next, passed_);
            if (next >= files_.size()) {
                return;
            }
            // Room for a whole group before it makes more.
            roomAt_ = next + kSideBySide > kMadeAhead ? next + kSideBySide - kMadeAhead : 0;
            const bool room = room_.wait(lock, stop, [&] { return passed_ >= roomAt_; });
            roomAt_ = SIZE_MAX;
            if (!room) {
                return;
            }
            next = std::max(next, passed_);
            end = std::min(files_.size(), passed_ + kMadeAhead);
        }
        // Asked outside the lock, as in Take.
        size_t scanned = 0;
        const std::vector<Wanted> candidates = Candidates(next, end, kSideBySide, scanned);
        std::vector<Wanted> group;
        {
            const std::lock_guard lock(mutex_);
            const size_t looked = Claim(candidates, group);
            // Those not looked at come first next time.
            next = looked < candidates.size() ? candidates[looked].index : scanned;
        }
        if (group.empty()) {
            continue;
        }
        try {
            Make(group, true);
        } catch (...) {
            return;  // the workers make their own
        }
    }
}

}  // namespace quenzel::encipher
