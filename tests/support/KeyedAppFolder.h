#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "encipher/Recovery.h"
#include "encipher/Transform.h"
#include "key/Key.h"
#include "platform/File.h"
#include "support/CrashingChild.h"
#include "support/RecordingFeedback.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {

// A file as its command found it and as the command leaves it. After a crash
// the file is one of the two, and "before" once recovery has seen it.
struct States {
    Bytes before;
    Bytes after;
};

// A test of transforms and their recovery: an app folder of its own (only its
// own journals are seen) and the key a front end would hold, which each test
// sets and lets go. key is a second key under the same password, the one a
// later command (recovery) would derive.
class KeyedAppFolderTest : public ::testing::Test {
  protected:
    void TearDown() override {
        key.reset();
        heldKey.reset();
    }

    // Sets both keys from password.
    void UseKey(const std::string& password) {
        key::SetKeyFrom(heldKey, password);
        key.emplace(heldKey->Clone());
    }

    static encipher::TransformOutcome Transform(const std::string& path,
                                                encipher::Direction direction,
                                                RecordingFeedback& feedback) {
        return encipher::TransformFileDetailed(*heldKey, path, {direction, false}, feedback);
    }
    static encipher::TransformOutcome Transform(const std::string& path,
                                                encipher::Direction direction) {
        RecordingFeedback feedback;
        return Transform(path, direction, feedback);
    }

    // Writes plain to path and returns what the command in direction finds and
    // leaves, the file left as the command finds it.
    static States Prepare(const std::string& path, const Bytes& plain,
                          encipher::Direction direction) {
        WriteFile(path, plain);
        Transform(path, encipher::Direction::Encipher);
        const Bytes enciphered = ReadFile(path);
        States states = direction == encipher::Direction::Encipher ? States{plain, enciphered}
                                                                   : States{enciphered, plain};
        WriteFile(path, states.before);
        return states;
    }

    static bool IsPending(const std::string& path) {
        const auto pending = encipher::FindInterrupted();
        return std::any_of(
            pending.begin(), pending.end(),
            [&](const encipher::InterruptedFile& file) { return file.path == path; });
    }

    // Writes plain to path and enciphers it under password (now the keys' one)
    // in a child that dies part-way: the file is left changed but whole in
    // size, its record live.
    void CrashHalfWay(const std::string& path, const Bytes& plain, const std::string& password) {
        UseKey(password);
        for (int64_t n = 1; n < 20; ++n) {
            WriteFile(path, plain);
            const int exit =
                RunCrashingAt(n, [&] { Transform(path, encipher::Direction::Encipher); });
            ASSERT_EQ(exit, testing::kCrashExitCode);
            const Bytes now = ReadFile(path);
            if (now.size() == plain.size() && now != plain) {
                return;
            }
            encipher::RecoverInterrupted(*heldKey);  // crashed too early: nothing changed yet
        }
        FAIL() << "no crash point left the file half done";
    }

    static inline std::optional<key::Key> heldKey;
    std::optional<key::Key> key;
    TempDir dir;
    ScopedEnv home{"QUENZEL_HOME", dir.Path("home")};
};

}  // namespace quenzel::testing
