#include "encipher/FileGenerator.h"

#include <stdexcept>

#include "core/SecureZero.h"
#include "core/TextCodec.h"

namespace quenzel::encipher {

std::string_view FileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string FileNameKeyBytes(std::string_view name) {
    if (auto cp1251 = core::Utf8ToCp1251(name)) {
        return *cp1251;
    }
    return std::string(name);
}

crypto::TZORVEK MakeFileGenerator(std::string_view path, const key::Key& key) {
    const std::string name = FileNameKeyBytes(FileNameOf(path));
    if (name.empty()) {
        throw std::invalid_argument("\"" + std::string(path) + "\" names no file");
    }
    uint8_t iv[64];
    {
        auto nameGenerator = crypto::TZORVEK::CreateFromText(name, 64, 768);
        nameGenerator.FillBytes(iv, 64);
    }
    for (int i = 0; i < 64; ++i) {
        iv[i] ^= key.IvMask()[i];
    }
    crypto::TZORVEK generator = key.FileGeneratorBase();
    generator.Rekey(iv, 64);
    core::SecureZeroObject(iv);
    return generator;
}

}  // namespace quenzel::encipher
