#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quenzel::cli {

// The program that reaches the desktop's clipboard: wl-copy and wl-paste on
// Wayland, xclip or xsel on X11. Text goes to it on standard input, never as an
// argument, where every user of the machine could read it.
class ClipboardTool {
  public:
    // The tool for the session the environment names (WAYLAND_DISPLAY, else
    // DISPLAY), found on PATH; refusal tells why there is none.
    static std::optional<ClipboardTool> Find(std::string& refusal);

    // What became of a call of the tool.
    enum class Call { Done, Failed, TimedOut, Stopped };

    const std::string& Name() const { return copy_.front(); }
    // The tool is killed when it has not done within kToolTime, or when stop
    // says so; nothing reaches the clipboard then.
    Call Copy(std::span<const uint8_t> text, const std::function<bool()>& stop = {}) const;
    // Whether the clipboard holds text and nothing else, read back into secret
    // memory and compared in constant time; nullopt when the tool failed.
    std::optional<bool> Holds(std::span<const uint8_t> text) const;
    // Empty text in place of what is there: a plain clear would give up the
    // selection, and a clipboard manager would offer its saved copy instead.
    Call Clear() const { return Copy({}); }

    // Far more than a tool takes; a tool that hangs (a display that does not
    // answer) must not hold the command, or the clipboard, for ever.
    static constexpr std::chrono::seconds kToolTime{10};

  private:
    ClipboardTool(std::vector<std::string> copy, std::vector<std::string> paste)
        : copy_(std::move(copy)), paste_(std::move(paste)) {}

    std::vector<std::string> copy_, paste_;
};

}  // namespace quenzel::cli
