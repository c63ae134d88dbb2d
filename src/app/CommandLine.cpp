/*
 * Reads the command line in two independent ways: one sorts words into fields by position without
 * checking them, the other recognises a request for help or the version. Neither prints or exits;
 * the caller gets the result and acts on it.
 */
#include "app/CommandLine.h"

#include <string_view>

#include "core/Translate.h"

namespace quenzel::app {

namespace {

// Laid out for help2man, which builds the manual page from it (in English).
constexpr const char* kHelp = core::TrLater(
    // Translators: --help of the window program; keep its layout of sections and option lines.
    "Usage: quenzel [ACTION PATH [KEYFILE]]\n"
    "Encipher files and folders in place under a password, check whether files are\n"
    "enciphered, keep an enciphered password safe, wipe files and folder trees, and\n"
    "generate random passwords and key files.\n"
    "\n"
    "Without arguments the window opens and waits. With an action it carries the\n"
    "action out once the window is up, under the password held in KEYFILE (its bytes\n"
    "as they stand), or under one asked for in the password dialog:\n"
    "\n"
    "Actions:\n"
    "  ef FOLDER [KEYFILE]   encipher every file below FOLDER\n"
    "  df FOLDER [KEYFILE]   decipher every file below FOLDER\n"
    "  esf FILE [KEYFILE]    encipher FILE\n"
    "  dsf FILE [KEYFILE]    decipher FILE\n"
    "  wf FOLDER             wipe FOLDER and everything below it, once confirmed\n"
    "  wsf FILE              wipe FILE, once confirmed\n"

    "\n"
    "Options:\n"
    "  -h, --help            print this help and exit\n"
    "      --version         print the version and exit\n"
    "\n"
    "The Qt toolkit's own options (such as -platform or -style) are also accepted.\n"
    "quenzel-cli does the same work without a window.\n");

}  // namespace

CommandLine CommandLine::FromArguments(int argc, char** argv) {
    CommandLine line;
    // The order of this table is the order on the command line. "quenzel ef /data" fills action
    // and path and leaves keyFile empty.
    std::string* fields[] = {&line.action, &line.path, &line.keyFile};
    // Starts at 1 to skip the program's name; the limit of 3 keeps the index within the table.
    for (int i = 1; i < argc && i <= 3; ++i) {
        *fields[i - 1] = argv[i];
    }
    return line;
}

std::optional<std::string> InformationRequest(int argc, char** argv) {
    if (argc < 2) {
        return std::nullopt;
    }
    // A view compares the characters, where comparing the bare pointers would not.
    const std::string_view word = argv[1];
    if (word == "--help" || word == "-h") {
        return core::Tr(kHelp);
    }
    if (word == "--version") {
        // Beginning with a std::string makes the plus signs join text.
        return std::string("quenzel ") + QUENZEL_VERSION + "\n";
    }
    return std::nullopt;
}

}  // namespace quenzel::app
