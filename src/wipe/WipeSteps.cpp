#include "wipe/WipeSteps.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "core/Errors.h"
#include "core/Translate.h"
#include "settings/Settings.h"

namespace quenzel::wipe {

namespace {

// Read and written back for every file: workers take turns, so no write is
// lost and no two share the temporary file.
std::mutex gSettingsTurn;

}  // namespace

int64_t WipeStepsFor(const std::string& path) {
    try {
        const std::lock_guard turn(gSettingsTurn);
        auto settings = settings::Settings::InAppFolder();
        const auto stored = settings.ReadString("wiper", "file-wipe-steps");
        const int64_t read = stored ? settings::ParseSettingsInteger(*stored).value_or(3) : 3;
        const int64_t passes = std::max<int64_t>(read, 1);
        const std::string count = std::to_string(passes);
        if (stored != count) {
            settings.WriteString("wiper", "file-wipe-steps", count);
        }
        return passes;
    } catch (const settings::ESettingsError& e) {
        throw core::EFileError(path,
                               core::Fill(core::Tr("Cannot wipe \"%1\": %2"), {path, e.what()}));
    }
}

}  // namespace quenzel::wipe
