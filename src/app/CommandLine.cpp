#include "app/CommandLine.h"

namespace quenzel::app {

CommandLine CommandLine::FromArguments(int argc, char** argv) {
    CommandLine line;
    std::string* fields[] = {&line.action, &line.path, &line.keyFile};
    for (int i = 1; i < argc && i <= 3; ++i) {
        *fields[i - 1] = argv[i];
    }
    return line;
}

}  // namespace quenzel::app
