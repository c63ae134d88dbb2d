#pragma once

#include <string>
#include <vector>

#include "cli/PasswordInput.h"
#include "encipher/Transform.h"

namespace CLI {
class App;
}

namespace quenzel::cli {

struct TransformOptions {
    std::vector<std::string> paths;
    PasswordOptions password;
    bool checkDecipher = false;  // check: for deciphering rather than enciphering
};

// The options every transforming sub-command takes: the files and the password source.
void AddTransformOptions(CLI::App& command, TransformOptions& options);

// Sets the password, then transforms or checks each path in turn; the exit code.
int RunTransform(const TransformOptions& options, encipher::Direction direction, bool checkOnly);

}  // namespace quenzel::cli
