#pragma once

namespace quenzel::platform {

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that a
// file the program opens later can never receive one of them and have prompts,
// log lines or exported passwords written into it. Called first in main.
void OpenMissingStandardStreams();

}  // namespace quenzel::platform
