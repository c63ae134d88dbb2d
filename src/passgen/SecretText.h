#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "core/SecureZero.h"

namespace quenzel::passgen {

// A password that is overwritten with zeros when it goes. Moving wipes the
// source too: a short string lives inside the object, and a plain move would
// leave its characters behind.
class SecretText {
  public:
    SecretText() = default;
    // Takes text over and zeroes whatever of it the move left behind.
    explicit SecretText(std::string&& text) noexcept : text_(std::move(text)) {
        core::SecureZeroString(text);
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

    // Room for count bytes up front, so that appending never leaves a copy behind.
    void Reserve(std::size_t count) { text_.reserve(count); }
    void Append(char c) { text_.push_back(c); }
    const std::string& Text() const { return text_; }
    std::size_t Size() const { return text_.size(); }

  private:
    void Wipe() noexcept {
        text_.resize(text_.capacity());
        core::SecureZero(text_.data(), text_.size());
        text_.clear();
    }

    std::string text_;
};

}  // namespace quenzel::passgen
