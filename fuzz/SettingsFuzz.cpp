// options.ini as the user may have left it: reading any key gives a value or the
// default, and writing one keeps a file from which that value reads back.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FuzzFolder.h"
#include "settings/Settings.h"

using namespace quenzel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::FuzzFolder() + "options.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    settings::Settings settings(path);
    (void)settings.ReadString("main", "charset");
    (void)settings.ReadInteger("wiper", "file-wipe-steps", 3);
    (void)settings.ReadInteger("compressor", "blocksize", 9);
    (void)settings::ParseSettingsInteger(std::string(reinterpret_cast<const char*>(data), size));
    try {
        settings.WriteInteger("compressor", "blocksize", 7);
    } catch (const settings::ESettingsError&) {
        return 0;
    }
    if (settings.ReadInteger("compressor", "blocksize", -1) != 7) {
        abort();
    }
    return 0;
}
