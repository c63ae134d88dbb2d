/*
 * Runs one operation over the files collected from a folder and adds up the outcomes.
 * ProcessFolder works out which names lead to the same file, sets up what is prepared ahead, and
 * gives ForEachFreeOpenFile two callbacks: the first turns away repeated names, the second
 * transforms an open file. Both update the shared summary under one mutex, while the locked,
 * failed and stopped values are filled in after the loop has returned. A check-only run prepares
 * no journal, searches for no pending recovery and opens files for reading only.
 */
#include "encipher/FolderBatch.h"

#include <mutex>
#include <optional>

#include "batch/BatchOptions.h"
#include "batch/LockProbe.h"
#include "batch/LowestFirstGate.h"
#include "batch/SameFileNames.h"
#include "core/Errors.h"
#include "core/ScopeExit.h"
#include "core/Translate.h"
#include "encipher/GeneratorsAhead.h"
#include "encipher/JournalAhead.h"
#include "encipher/Recovery.h"
#include "platform/AppFolderGuard.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "platform/UsableCores.h"

namespace quenzel::encipher {

void BatchSummary::Count(TransformOutcome outcome) {
    // There is no default case, so a new outcome goes uncounted until it gets a case here.
    switch (outcome) {
        case TransformOutcome::Transformed:
            ++transformed;
            break;
        case TransformOutcome::CrcMismatch:
            ++crcMismatches;
            break;
        case TransformOutcome::Skipped:
            ++skipped;
            break;
        case TransformOutcome::CheckedEligible:
            ++checkedEligible;
            break;
        case TransformOutcome::CheckedNotEligible:
            ++checkedNotEligible;
            break;
    }
}

BatchSummary& BatchSummary::operator+=(const BatchSummary& other) {
    found += other.found;
    transformed += other.transformed;
    crcMismatches += other.crcMismatches;
    skipped += other.skipped;
    locked += other.locked;
    failed += other.failed;
    checkedEligible += other.checkedEligible;
    checkedNotEligible += other.checkedNotEligible;
    sameFile += other.sameFile;
    foldersPassedOver += other.foldersPassedOver;
    // The counts add up, but stopped is sticky: one stopped part marks the whole sum as stopped.
    stopped = stopped || other.stopped;
    return *this;
}

BatchSummary ProcessFolder(const key::Key& callerKey, const std::string& folder,
                           Operation operation, core::Feedback& feedback,
                           const batch::BatchOptions& options) {
    const Direction direction = operation.direction;
    const bool checkOnly = operation.checkOnly;
    // A check-only run changes no file, so only the other runs have their target folder tested,
    // before any work starts.
    if (!checkOnly) {
        platform::RefuseAppFolderTarget(folder);
    }
    // The journal, the generators and the callbacks below all use this clone. It is declared
    // before them and so outlives them.
    const key::Key key = callerKey.Clone();
    feedback.ClearLog();
    const bool enciphering = direction == Direction::Encipher;
    const char* starting = enciphering ? core::Tr("Starting enciphering of: %1")
                                       : core::Tr("Starting deciphering of: %1");
    const auto tree = batch::CollectBatch(folder, feedback);
    BatchSummary summary;
    summary.found = static_cast<int>(tree.files.size());
    summary.foldersPassedOver = tree.foldersPassedOver;
    std::mutex counting;
    auto count = [&](TransformOutcome outcome) {
        const std::lock_guard lock(counting);
        summary.Count(outcome);
    };
    // firstNames maps each index to the first listed name of the same file, and laterNames is its
    // inverse. If entries 2 and 5 are one file, firstNames[5] is 2 and laterNames[2] contains 5.
    const auto firstNames = batch::FirstNames(tree);
    const auto laterNames = batch::LaterNames(firstNames);
    // For a check-only run this is a default-constructed object and no search is made.
    const auto awaiting = checkOnly ? AwaitingRecovery() : AwaitingRecovery::Find();
    std::optional<JournalAhead> ahead;
    if (!checkOnly && tree.root && options.durability.journal) {
        std::vector<bool> secondNames(tree.files.size());
        for (size_t i = 0; i < secondNames.size(); ++i) {
            // True for each name that is not its file's first, entry 5 in the case above.
            secondNames[i] = firstNames[i] != i;
        }
        ahead.emplace(key, direction, tree, awaiting, std::move(secondNames));
    }
    // Small files want many workers to overlap their flushes; large ones want
    // few, for their buffers.
    batch::LowestFirstGate largeFiles(batch::LargeFilesAtOnce());
    // The callback gives the length recorded by the journal reading ahead, or none without one.
    // The last argument is true only when records are prepared ahead and cores are left over: 4
    // workers on 8 usable cores give true, 8 workers give false.
    GeneratorsAhead generators(
        key, tree.files,
        [&](size_t index) { return ahead ? ahead->RecordedLength(index) : std::nullopt; },
        ahead.has_value() && options.workers < platform::UsableCores());
    // The callbacks hold references to locals of this function, such as summary, the gate and the
    // generators, so these must all be declared before the call.
    const auto end = batch::ForEachFreeOpenFile(
        tree, feedback, options,
        [&](size_t index, const std::string& path, core::Feedback& out) {
            if (firstNames[index] == index) {
                return true;
            }
            out.LogLine(core::Fill(core::Tr("Skipping %1: the same file as %2"),
                                   {path, tree.files[firstNames[index]]}));
            if (ahead) {
                ahead->Take(index);  // nothing is prepared for it: this moves the reading ahead on
            }
            const std::lock_guard lock(counting);
            ++summary.sameFile;
            return false;
        },
        [&](size_t index, const std::string& path, platform::File& file, core::Feedback& out) {
            // A file of exactly kChunkSize bytes is not large, and a check-only run never waits at
            // the gate.
            const bool large =
                !checkOnly && file.SizeWhenOpened() > static_cast<int64_t>(kChunkSize);
            if (large) {
                largeFiles.Enter(index);
            }
            // Declared after Enter, so Leave runs only for a file that got in, on a normal return
            // and on an exception alike. Scope guards run in reverse order, so an unused record is
            // retired before the gate is left.
            const core::ScopeExit releaseLarge([&] {
                if (large) {
                    largeFiles.Leave(index);
                }
            });
            out.LogLine(core::Fill(starting, {path}));
            std::optional<PreparedRecord> prepared;
            if (ahead) {
                prepared = ahead->Take(index);
            }
            // Whatever the transform did not take is no longer needed.
            const core::ScopeExit retireUnused([&] {
                if (prepared) {
                    prepared->record.Retire();
                }
            });
            const std::string absolute = tree.AbsolutePath(index);
            // The options carry pointers to locals and a callback that refers to them, good for
            // the length of this call. The keystream is looked up by index, so it belongs to this
            // name and no other.
            auto outcome = TransformOpenFile(
                key, file, path, operation, out,
                {.prepared = prepared ? &*prepared : nullptr,
                 .awaiting = &awaiting,
                 .absolute = &absolute,
                 .keystream = [&](int64_t length) { return generators.Take(index, length); },
                 .durability = options.durability});
            // The name feeds the key: a file with several names deciphers only
            // under the one it was enciphered under, which may come later in the
            // list. Left enciphered under this one, it is tried under those.
            std::string name = path;  // the one the outcome is for
            // Goes on only while the result is a CRC mismatch; a different outcome under one name
            // settles the file and leaves the remaining names untried.
            for (const size_t other : laterNames[index]) {
                if (outcome != TransformOutcome::CrcMismatch) {
                    break;
                }
                auto again =
                    batch::OpenListedIfFree(tree, other, platform::Access::ReadWrite, nullptr);
                // When a further name cannot be opened, the search ends there and the mismatch
                // stands as the file's outcome.
                if (!again) {
                    break;
                }
                name = tree.files[other];
                out.LogLine(core::Fill(starting, {name}));
                const std::string otherAbsolute = tree.AbsolutePath(other);
                // The prepared record and keystream were made for the first name, so neither is
                // passed here. When there is a JournalAhead, its place is passed instead.
                outcome = TransformOpenFile(key, *again, name, operation, out,
                                            {.awaiting = &awaiting,
                                             .absolute = &otherAbsolute,
                                             .place = ahead ? &ahead->Place() : nullptr,
                                             .durability = options.durability});
            }
            if (outcome == TransformOutcome::Transformed) {
                out.LogLine(core::Fill(enciphering ? core::Tr("Completed enciphering of: %1")
                                                   : core::Tr("Completed deciphering of: %1"),
                                       {name}));
            }
            // Reached once per file however many names were tried, with the outcome of the last
            // one.
            count(outcome);
        },
        checkOnly ? platform::Access::Read : platform::Access::ReadWrite);
    // Assigned rather than added, since count touches none of these three fields.
    summary.locked = end.locked;
    summary.failed = end.failed;
    summary.stopped = end.stopped;
    if (enciphering) {
        feedback.LogLine(end.stopped ? core::Tr("enciphering stopped")
                                     : core::Tr("enciphering completed"));
    } else {
        feedback.LogLine(end.stopped ? core::Tr("deciphering stopped")
                                     : core::Tr("deciphering completed"));
    }

    return summary;
}

}  // namespace quenzel::encipher
