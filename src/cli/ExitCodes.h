#pragma once

namespace quenzel::cli {

enum ExitCode : int {
    kExitDone = 0,
    kExitError = 1,
    kExitUsage = 2,
    kExitWrongPassword = 3,  // or not enciphered; for check: some file is not eligible
    kExitPartly = 4,         // some files skipped, locked or failing their CRC
    kExitInterrupted = 130,
};

}  // namespace quenzel::cli
