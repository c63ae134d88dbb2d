/*
 * Reaches the desktop's clipboard by running an external program. Find picks a pair of command
 * lines from the environment and PATH, one to copy and one to paste, and the object keeps both.
 * Copy feeds the text to the first, and Holds reads the clipboard back through the second to
 * compare it, each under the time limit kToolTime.
 */
#include "cli/ClipboardTool.h"

#include <cstdlib>

#include "core/Translate.h"
#include "platform/ChildProcess.h"
#include "safe/SecureBytes.h"

namespace quenzel::cli {

namespace {

// A variable that is set but empty counts as not set.
bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Whether the bytes are equal, in a time that depends on their lengths only.
bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Gathers the differing bits of all positions and has no early exit, so the time does not tell
    // where the first difference lies.
    uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= a[i] ^ b[i];
    }
    return difference == 0;
}

}  // namespace

std::optional<ClipboardTool> ClipboardTool::Find(std::string& refusal) {
    const bool wayland = Set("WAYLAND_DISPLAY");
    const bool x11 = Set("DISPLAY");
    if (!wayland && !x11) {
        refusal = std::string("quenzel-cli: ") +
                  core::Tr(
                      "no display to reach a clipboard on: neither WAYLAND_DISPLAY nor "
                      "DISPLAY is set");
        return std::nullopt;
    }
    // The type is given, so that wl-copy does not guess it from the secret.
    if (wayland && platform::FoundOnPath("wl-copy") && platform::FoundOnPath("wl-paste")) {
        // Both programs must be there, since Copy runs the one and Holds the other.
        return ClipboardTool({"wl-copy", "--type", "text/plain;charset=utf-8"},
                             {"wl-paste", "--no-newline", "--type", "text/plain;charset=utf-8"});
    }
    // Also tried in a Wayland session that sets DISPLAY too, when the Wayland pair is not
    // installed. With WAYLAND_DISPLAY alone, an installed xclip or xsel is passed over.
    if (x11 && platform::FoundOnPath("xclip")) {
        return ClipboardTool({"xclip", "-selection", "clipboard", "-in"},
                             {"xclip", "-selection", "clipboard", "-out"});
    }
    if (x11 && platform::FoundOnPath("xsel")) {
        return ClipboardTool({"xsel", "--clipboard", "--input"},
                             {"xsel", "--clipboard", "--output"});
    }
    refusal = std::string("quenzel-cli: ") +
              core::Tr("no clipboard tool: install wl-clipboard (Wayland) or xclip or xsel (X11)");
    return std::nullopt;
}

ClipboardTool::Call ClipboardTool::Copy(std::span<const uint8_t> text,
                                        const std::function<bool()>& stop) const {
    const auto end = platform::RunWithInput(copy_, text, {kToolTime, stop});
    // The two forced ends are told apart before the exit code is looked at, which says something
    // only about a tool that ended by itself.
    if (end.stopped) {
        return Call::Stopped;
    }
    if (end.timedOut) {
        return Call::TimedOut;
    }
    return end.exitCode == 0 ? Call::Done : Call::Failed;
}

std::optional<bool> ClipboardTool::Holds(std::span<const uint8_t> text) const {
    // For a text of 8 bytes there is room for 9: a clipboard of 9 bytes then differs in size, and
    // a longer one sets overflow. With exactly 8, a longer text that begins the same could not be
    // told from a match.
    safe::SecureBytes pasted(text.size() + 1);  // room to tell a longer text
    const auto output = platform::RunForOutput(paste_, pasted, {kToolTime, {}});
    if (output.timedOut) {
        return std::nullopt;
    }
    return output.exitCode == 0 && !output.overflow &&
           SameBytes(std::span(pasted).first(output.size), text);
}

}  // namespace quenzel::cli
