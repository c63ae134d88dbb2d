#pragma once

#include <string>
#include <string_view>

#include "crypto/Zorvek.h"
#include "encipher/TransformKey.h"

namespace quenzel::encipher {

// The part of path after its last "/"; the folder plays no part in a file's key.
std::string_view FileNameOf(std::string_view path);

// The bytes of a file name that key its stream: Windows-1251 when the name fits
// that code page, the bytes on disk otherwise.
std::string FileNameKeyBytes(std::string_view name);

// The generator whose stream is XORed over the file at path, under the current key.
crypto::TZORVEK MakeFileGenerator(std::string_view path);
// The same under a key taken when the command started.
crypto::TZORVEK MakeFileGenerator(std::string_view path, const TransformKey& key);

}  // namespace quenzel::encipher
