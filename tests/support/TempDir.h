/*
 * Gives tests a scratch folder that lasts as long as its object, and helpers that write and read
 * whole files as bytes. Content comes from a seeded generator, so a test can make the expected
 * bytes again instead of keeping a copy. The file helpers take full paths, usually built with
 * Path.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace quenzel::testing {

using Bytes = std::vector<uint8_t>;

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        auto base = std::filesystem::temp_directory_path();
        std::random_device rd;
        for (;;) {
            path_ = base / ("quenzel-test-" + std::to_string(rd()));
            // False means the name is already taken, so another number is tried; other failures
            // throw and end the loop.
            if (std::filesystem::create_directory(path_))
                break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        // Make read-only leftovers removable too.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // Changing permissions follows links, so a link is passed over to leave its target,
            // perhaps outside this folder, as it was. A folder is visited before its contents, so
            // it gets its access bits before the iterator enters it.
            if (!it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path(const std::string& name = "") const {
        // Name must be relative, as joining an absolute one would drop path_.
        return name.empty() ? path_.string() : (path_ / name).string();
    }

  private:
    std::filesystem::path path_;
};

inline Bytes RandomBytes(size_t count, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    Bytes data(count);
    for (auto& b : data)
        b = static_cast<uint8_t>(rng());
    return data;
}

inline void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

inline void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, Bytes(text.begin(), text.end()));
}

// folder/f0 .. f<count - 1>, each of size random bytes seeded by its number.
inline void WriteNumberedFiles(const std::string& folder, int count, size_t size) {
    for (int i = 0; i < count; ++i) {
        WriteFile(folder + "/f" + std::to_string(i), RandomBytes(size, static_cast<uint32_t>(i)));
    }
}

// A file that cannot be opened gives empty Bytes, just as an empty file does.
inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace quenzel::testing
