// Literals of ASCII characters, seen both as bytes (by the code that reads
// the input's bytes itself) and as characters (by the parsers and texts).
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel::util {

class AsciiLiteral {
public:
    static constexpr std::size_t kCapacity = 64;

    // From a string literal; a character that is not ASCII, or a literal
    // longer than the capacity, stops the compilation.
    template <std::size_t N>
    consteval AsciiLiteral(const char (&text)[N]) : size_(N - 1) {  // NOLINT: implicit, from a literal
        static_assert(N - 1 <= kCapacity, "literal too long");
        for (std::size_t i = 0; i < size_; ++i) {
            if (static_cast<unsigned char>(text[i]) >= 0x80) throw "not ASCII";
            bytes_[i] = text[i];
            chars_[i] = static_cast<unsigned char>(text[i]);
        }
    }

    constexpr std::string_view bytes() const { return {bytes_, size_}; }
    constexpr std::u32string_view chars() const { return {chars_, size_}; }
    constexpr std::size_t size() const { return size_; }

private:
    char bytes_[kCapacity] = {};
    char32_t chars_[kCapacity] = {};
    std::size_t size_;
};

}  // namespace quorvel::util
