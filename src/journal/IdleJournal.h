#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "journal/JournalFormat.h"
#include "platform/File.h"

namespace quenzel::journal {

// A journal file that no running program holds, held by this one while it is
// looked at: the records of transforms that were cut short.
class IdleJournal {
  public:
    IdleJournal(platform::File file, ParsedJournal parsed);

    const std::string& Path() const { return file_.Path(); }
    // Records not retired, in the order they were begun.
    std::vector<const JournalRecord*> Pending() const;
    // The file of record id is whole again. When no record is left the journal
    // is emptied. Throws core::EFileError when the journal cannot be written.
    void Retire(uint32_t id);

  private:
    platform::File file_;
    ParsedJournal parsed_;
};

// A journal this program leaves alone: one a running program holds (another
// Quenzel at work), or one written by another version of Quenzel.
struct OtherJournal {
    std::string path;
    bool otherVersion = false;
    std::vector<BegunFile> pending;  // of a held journal: the files it is working on
};

// The journals in JournalFolder() that another running program holds with
// records not retired, and those of another version. This process's own is not
// among them. Never changes a journal.
std::vector<OtherJournal> FindOtherJournals();

// Calls visit for every journal in JournalFolder() that holds records and that
// no running program holds (this process's own open journal counts as held).
// Journals that cannot be read are passed over.
void ForEachIdleJournal(const std::function<void(IdleJournal&)>& visit);

}  // namespace quenzel::journal
