#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/Zorvek.h"
#include "key/Key.h"

namespace quenzel::encipher {

// The part of path after its last "/"; the folder plays no part in a file's key.
std::string_view FileNameOf(std::string_view path);

// The bytes of a file name that key its stream: Windows-1251 when the name fits
// that code page, the bytes on disk otherwise.
std::string FileNameKeyBytes(std::string_view name);

// Those of the file at path: all that its generator depends on besides the key.
// Empty when path names no file.
std::string PathKeyBytes(std::string_view path);

// The generator whose stream is XORed over the file at path, under key.
crypto::TZORVEK MakeFileGenerator(std::string_view path, const key::Key& key);

// The same for several files at once, made side by side: several times as many
// files a second on one core (quenzel_bench_crypto's PerFile4KiB benchmarks).
std::vector<crypto::TZORVEK> MakeFileGenerators(std::span<const std::string_view> paths,
                                                const key::Key& key);

}  // namespace quenzel::encipher
