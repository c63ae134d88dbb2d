#pragma once

#include <functional>
#include <optional>

#include "app/CommandLine.h"
#include "app/CommandRunner.h"
#include "core/Dialogs.h"
#include "core/Feedback.h"
#include "key/Key.h"

namespace quenzel::app {

// What the command line asks of the window at start-up: its key file sets the
// password (an empty one sets nothing), the interrupted files are told (and those
// of that password restored), then its action ("ef", "df", "esf", "dsf") runs on
// its path off the UI thread, the password asked for first when none is set. A
// wipe ("wf" a folder, "wsf" a file) needs no password and always asks first.

void RunStartUpAction(const CommandLine& commandLine, std::optional<key::Key>& key,
                      core::Dialogs& dialogs, CommandRunner& runner, core::Feedback& log,
                      const std::function<void()>& askPassword);

}  // namespace quenzel::app
