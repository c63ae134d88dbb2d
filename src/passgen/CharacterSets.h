#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quenzel::passgen {

// A predefined set: its caption in the generator's list and its Windows-1251
// bytes, used exactly as stored. The order of the bytes decides which drawn
// value gives which character, so it never changes, repeats included.
struct CharacterSet {
    std::string_view caption;
    std::string_view chars;
};

inline constexpr std::size_t kSetCount = 6;

// In item order: Latin upper, Latin lower, Russian upper, Russian lower, common, numeric.
const std::array<CharacterSet, kSetCount>& CharacterSets();

// The custom set offered before one was ever remembered: the Latin and numeric
// sets joined, 64 characters.
std::string_view DefaultCharset();

using SetTicks = std::array<bool, kSetCount>;

// With useCustom the custom text, whatever it holds; otherwise the ticked sets
// joined in item order, whatever order they were ticked in.
std::string BuildCharset(const SetTicks& ticked, bool useCustom, std::string_view customText);

}  // namespace quenzel::passgen
