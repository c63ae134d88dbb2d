#include "wipe/WipedNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Errors.h"
#include "core/Translate.h"
#include "platform/AppFolders.h"
#include "platform/EntryRemoval.h"
#include "platform/FileIo.h"
#include "platform/Folder.h"
#include "wipe/WipeName.h"

namespace quenzel::wipe {

namespace {

core::EFileError CannotWipe(const std::string& path, const std::string& reason) {
    return core::EFileError(path, core::Fill(core::Tr("Cannot wipe \"%1\": %2"), {path, reason}));
}

core::EFileError CannotRemove(const std::string& path, const std::string& reason) {
    return core::EFileError(path, core::Fill(core::Tr("Cannot remove \"%1\": %2"), {path, reason}));
}

// Where a name went on its way out.
struct Place {
    int dirFd;
    std::string name;
};

// Moves the name out of its folder without replacing anything: into the
// temporary folder when it is on the same file system (a rename, never a copy),
// else under a throw-away name beside it. Nothing when neither rename worked.
std::optional<Place> MoveAway(int dirFd, const std::string& name) {
    const std::string inTemp = platform::TempFolder() + WipeName();
    if (platform::RenameWithoutReplacing(dirFd, name, AT_FDCWD, inTemp)) {
        return Place{AT_FDCWD, inTemp};
    }
    const std::string beside = WipeName();
    if (platform::RenameWithoutReplacing(dirFd, name, dirFd, beside)) {
        return Place{dirFd, beside};
    }
    return std::nullopt;
}

void RemoveName(const WipedName& wiped, std::pair<dev_t, ino_t> identity) {
    const int dirFd = wiped.folder->Fd();
    if (const auto why = platform::WhyNotTheSameFile(dirFd, wiped.name, identity)) {
        throw CannotRemove(wiped.path, core::Fill(core::Tr("%1 while it was being wiped"), {*why}));
    }
    const auto moved = MoveAway(dirFd, wiped.name);
    const Place at = moved ? *moved : Place{dirFd, wiped.name};
    // The rename is by name too: only what was wiped is deleted, never what
    // was slipped in between the look and the rename.
    if (const auto why = platform::WhyNotTheSameFile(at.dirFd, at.name, identity)) {
        if (moved) {
            platform::RenameWithoutReplacing(at.dirFd, at.name, dirFd, wiped.name);
        }
        throw CannotRemove(wiped.path, core::Fill(core::Tr("%1 while it was being wiped"), {*why}));
    }
    if (platform::Io().UnlinkAt(at.dirFd, at.name, 0) != 0) {
        const int error = errno;
        const bool back =
            !moved || platform::RenameWithoutReplacing(at.dirFd, at.name, dirFd, wiped.name);
        const char* reason = std::strerror(error);
        throw CannotRemove(
            wiped.path,
            back ? core::Fill(core::Tr("%1; it stays there, emptied"), {reason})
                 : core::Fill(core::Tr("%1; it stays, emptied, as %2"),
                              {reason, at.dirFd == AT_FDCWD
                                           ? at.name
                                           : platform::JoinPath(wiped.folder->Path(), at.name)}));
    }
}

}  // namespace

void JudgeNames(std::vector<WipedName>& names, std::pair<dev_t, ino_t> identity,
                std::optional<uint64_t> mount) {
    const std::string& path = names.front().path;
    for (size_t i = 0; i < names.size();) {
        const WipedName& n = names[i];
        const int dirFd = n.folder->Fd();
        // Translators: %1 is another name of the file being wiped, %2 why it stands in the way.
        auto other = [&](const std::string& why) {
            return i == 0 ? why : core::Fill(core::Tr("its other name \"%1\": %2"), {n.path, why});
        };
        if (const auto why = platform::WhyNotTheSameFile(dirFd, n.name, identity)) {
            if (i == 0) {
                throw CannotWipe(path, *why);
            }
            names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A mount placed over a folder of the tree is never worked through.
        if (mount && n.folder->MountId() != *mount) {
            throw CannotWipe(path,
                             other(core::Tr("another file system is mounted over its folder")));
        }
        if (const auto why = platform::WhyNotRemovable(dirFd, n.name)) {
            throw CannotWipe(path, other(*why));
        }
        ++i;
    }
    // A name the wipe does not know would keep the emptied file, and with it
    // whatever else that name stands for.
    struct stat st {};
    if (fstatat(names.front().folder->Fd(), names.front().name.c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        st.st_nlink > names.size()) {
        throw CannotWipe(path,
                         core::Tr("it has other names (hard links) this wipe would not remove"));
    }
}

void RemoveNames(const std::vector<WipedName>& names, std::pair<dev_t, ino_t> identity) {
    // Every name is tried, the first that stays is reported.
    std::optional<core::EFileError> first;
    for (const auto& name : names) {
        try {
            RemoveName(name, identity);
        } catch (const core::EFileError& e) {
            if (!first) {
                first = e;
            }
        }
    }
    if (first) {
        // Counted against the file being wiped (names[0]): the batch goes on.
        throw core::EFileError(names.front().path, first->what(), first->Code());
    }
}

}  // namespace quenzel::wipe
