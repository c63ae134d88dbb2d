#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/SecureZero.h"

namespace quenzel::core {

// A password, a key file's bytes or a CSV export: text that is overwritten with
// zeros when it goes, its whole capacity, not only the characters in use. Moving
// wipes the source too: a short string lives inside the object, and a plain move
// would leave its characters behind. Growing copies into a larger buffer and
// wipes the old one, so no freed copy is left either.
class SecretText {
  public:
    SecretText() = default;
    // Takes text over and zeroes whatever of it the move left behind.
    explicit SecretText(std::string&& text) noexcept : text_(std::move(text)) {
        SecureZeroString(text);
    }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.Wipe(); }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            Wipe();
            text_ = std::move(other.text_);
            other.Wipe();
        }
        return *this;
    }
    ~SecretText() { Wipe(); }

    // Room for count bytes up front, so that appending never moves the text.
    void Reserve(std::size_t count) {
        if (count > text_.capacity()) {
            std::string larger;
            larger.reserve(count);
            larger.append(text_);
            Wipe();
            text_ = std::move(larger);
        }
    }
    void Append(std::string_view more) {
        if (text_.size() + more.size() > text_.capacity()) {
            Reserve(std::max(text_.size() + more.size(), 2 * text_.capacity()));
        }
        text_.append(more);
    }
    void Append(char c) { Append(std::string_view(&c, 1)); }
    // Drops the bytes from size on, zeroed.
    void Truncate(std::size_t size) {
        if (size < text_.size()) {
            SecureZero(text_.data() + size, text_.size() - size);
            text_.resize(size);
        }
    }
    // Every byte of the buffer, not only the text's: an allocator may have left
    // anything in the rest.
    void Clear() { Wipe(); }

    const std::string& Text() const { return text_; }
    std::size_t Size() const { return text_.size(); }
    bool Empty() const { return text_.empty(); }

  private:
    void Wipe() noexcept { SecureZeroString(text_); }

    std::string text_;
};

}  // namespace quenzel::core
