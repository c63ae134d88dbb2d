#include <iostream>

#include "cli/SafeSession.h"
#include "cli/SafeSubcommands.h"
#include "safe/SafeRecords.h"

namespace quenzel::cli {

namespace {

int RunPack(const SafeOptions& options) {
    SafeSession session;
    if (auto refused = session.Open(options)) {
        return *refused;
    }
    safe::PackSafe();
    session.Save(options);
    std::cout << "Safe was packed and saved.\n";
    return 0;
}

}  // namespace

void AddSafePackCommand(CLI::App& safe, Action& action) {
    static SafeOptions options;
    auto* pack = safe.add_subcommand("pack", "Drop the free slots of deleted records and save");
    AddSafeOptions(*pack, options);
    pack->callback([&action] { action = [] { return RunPack(options); }; });
}

}  // namespace quenzel::cli
