/*
 * Builds the generator for a file from the key and the last component of its path. The name's
 * bytes key a generator of their own, whose first 64 bytes are masked with the key's IvMask and
 * then re-key a copy of the key's generator base. Renaming a file therefore changes its stream,
 * while moving it to another folder does not. MakeFileGenerator and MakeFileGenerators take the
 * same steps and must give the same stream for the same path.
 */
#include "encipher/FileGenerator.h"

#include <array>
#include <stdexcept>

#include "core/SecureZero.h"
#include "core/TextCodec.h"

namespace quenzel::encipher {

std::string_view FileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    // "a/b.txt" gives "b.txt"; "a/" gives an empty name, which NameKeyBytes refuses.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string FileNameKeyBytes(std::string_view name) {
    if (auto cp1251 = core::Utf8ToCp1251(name)) {
        return *cp1251;
    }
    return std::string(name);
}

std::string PathKeyBytes(std::string_view path) {
    return FileNameKeyBytes(FileNameOf(path));
}

namespace {

// Shared by the single and the batch path. Another value here would change the stream of every
// file.
constexpr int kNameKeyLength = 64;
constexpr int kNameWarmUp = 768;

std::string NameKeyBytes(std::string_view path) {
    std::string name = PathKeyBytes(path);
    if (name.empty()) {
        throw std::invalid_argument("\"" + std::string(path) + "\" names no file");
    }
    return name;
}

// The name's stream, masked with the key's, is the vector the data generator is
// re-keyed with.
void MaskVector(uint8_t* iv, const key::Key& key) {
    for (int i = 0; i < kNameKeyLength; ++i) {
        iv[i] ^= key.IvMask()[i];
    }
}

}  // namespace

crypto::TZORVEK MakeFileGenerator(std::string_view path, const key::Key& key) {
    const std::string name = NameKeyBytes(path);
    uint8_t iv[kNameKeyLength];
    {
        auto nameGenerator = crypto::TZORVEK::CreateFromText(name, kNameKeyLength, kNameWarmUp);
        nameGenerator.FillBytes(iv, kNameKeyLength);
    }
    MaskVector(iv, key);
    // Re-keying works on this local copy, so the key's base stays as it is for the next file.
    crypto::TZORVEK generator = key.FileGeneratorBase();
    generator.Rekey(iv, kNameKeyLength);
    core::SecureZeroObject(iv);
    return generator;
}

std::vector<crypto::TZORVEK> MakeFileGenerators(std::span<const std::string_view> paths,
                                                const key::Key& key) {
    std::vector<std::string> names;
    // All names are converted before a generator is made, so one path that names no file fails the
    // whole call.
    for (const auto path : paths) {
        names.push_back(NameKeyBytes(path));
    }
    // These views point into names, which must not change while they are in use.
    const std::vector<std::string_view> texts(names.begin(), names.end());
    std::vector<std::array<uint8_t, kNameKeyLength>> ivs(paths.size());
    std::vector<crypto::TZORVEK> generators(paths.size(), key.FileGeneratorBase());
    {
        auto nameGenerators = crypto::TZORVEK::CreateFromTexts(texts, kNameKeyLength, kNameWarmUp);
        std::vector<crypto::TZORVEK*> each;
        std::vector<uint8_t*> ivBytes;
        // Entry i of every vector belongs to paths[i]. The pointers stay valid because generators
        // and ivs have their full size already.
        for (size_t i = 0; i < paths.size(); ++i) {
            each.push_back(&nameGenerators[i]);
            ivBytes.push_back(ivs[i].data());
        }
        crypto::TZORVEK::FillBytesEach(each, ivBytes, kNameKeyLength);
    }
    std::vector<crypto::TZORVEK*> each;
    std::vector<const uint8_t*> ivKeys;
    for (size_t i = 0; i < paths.size(); ++i) {
        MaskVector(ivs[i].data(), key);
        each.push_back(&generators[i]);
        ivKeys.push_back(ivs[i].data());
    }
    // Needs every vector masked, hence the separate loop above.
    crypto::TZORVEK::RekeyEach(each, ivKeys, kNameKeyLength);
    // The warm-up the first byte of each file would run alone.
    crypto::TZORVEK::RunWarmUpEach(each);
    for (auto& iv : ivs) {
        core::SecureZeroObject(iv);
    }
    return generators;
}

}  // namespace quenzel::encipher
