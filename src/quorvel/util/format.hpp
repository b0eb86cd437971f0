// The printf-style fields of the report: a format with one conversion,
// parsed once, and the writer of a value into its field. The characters go
// out as code points (Char = char32_t) or as UTF-8 bytes (Char = char).
#pragma once

#include "quorvel/util/text.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace quorvel::util {

// The units that one character takes at most.
template <class Char>
inline constexpr std::size_t maxUnits = sizeof(Char) == 1 ? 4 : 1;

// Writes characters (bytes of ASCII, or code points) as code points or as
// UTF-8 bytes; returns the end of what it wrote.
template <class Char, class In>
Char* putChars(std::basic_string_view<In> chars, Char* out) {
    if constexpr (sizeof(Char) == 1 && sizeof(In) != 1) {
        for (const char32_t c : chars) out = encodeUtf8(c, out);
        return out;
    } else {
        return std::copy(chars.begin(), chars.end(), out);  // ASCII bytes are UTF-8 bytes
    }
}

// The decimal digits of an integer, "-" in front of a negative one; those
// of a value that fits a machine word are written without the heap.
class DecimalDigits {
public:
    explicit DecimalDigits(std::int64_t n) : size_(toChars(n)) {}
    explicit DecimalDigits(const Integer& n) {
        if (n >= std::numeric_limits<std::int64_t>::min() && n <= std::numeric_limits<std::int64_t>::max()) {
            size_ = toChars(n.convert_to<std::int64_t>());
        } else {
            big_ = n.str();
            size_ = big_.size();
        }
    }

    std::size_t size() const { return size_; }
    std::string_view bytes() const { return {big_.empty() ? word_ : big_.data(), size_}; }

private:
    std::size_t toChars(std::int64_t n) {
        return static_cast<std::size_t>(std::to_chars(word_, word_ + sizeof word_, n).ptr - word_);
    }

    char word_[24];
    std::string big_;  // the digits of a value beyond a machine word
    std::size_t size_ = 0;
};

// Ends a format that cannot be used with std::invalid_argument.
[[noreturn]] void badFormat(StrView format, const char* why);

// A format of one conversion, "%[-][width]d" (an integer in decimal) or
// "%[-][width]s" (a text), with literal text before and after it. The
// field is filled with spaces up to the width, on the left or, with "-",
// on the right; a value wider than the width is never cut.
class Format {
public:
    constexpr explicit Format(StrView format) {
        std::size_t i = format.find(U'%');
        if (i == StrView::npos) badFormat(format, "value without conversion");
        before_ = format.substr(0, i++);
        if (i < format.size() && format[i] == U'-') {
            left_ = true;
            ++i;
        }
        while (i < format.size() && format[i] >= U'0' && format[i] <= U'9')
            width_ = width_ * 10 + static_cast<std::size_t>(format[i++] - U'0');
        if (i == format.size()) badFormat(format, "unfinished conversion");
        conversion_ = format[i++];
        if (conversion_ != U'd' && conversion_ != U's') badFormat(format, "unknown conversion");
        after_ = format.substr(i);
        if (after_.find(U'%') != StrView::npos) badFormat(format, "more conversions than values");
    }

    constexpr char32_t conversion() const { return conversion_; }

    // The text before and after the field, and the spaces that fill the
    // field before and after a value of n characters.
    constexpr StrView before() const { return before_; }
    constexpr StrView after() const { return after_; }
    std::size_t fillBefore(std::size_t n) const { return left_ ? 0 : fill(n); }
    std::size_t fillAfter(std::size_t n) const { return left_ ? fill(n) : 0; }

    // The characters of the whole text for a value of n characters.
    std::size_t length(std::size_t n) const { return before_.size() + std::max(width_, n) + after_.size(); }

    // Writes the whole text for a value of n characters, which `put(out)`
    // writes, returning their end; returns the end of the text.
    template <class Char, class Put>
    Char* write(Char* out, std::size_t n, Put&& put) const {
        out = putChars(before_, out);
        out = std::fill_n(out, fillBefore(n), Char(' '));
        out = put(out);
        out = std::fill_n(out, fillAfter(n), Char(' '));
        return putChars(after_, out);
    }
    // The same for the digits of an integer.
    template <class Char>
    Char* write(Char* out, const DecimalDigits& digits) const {
        return write(out, digits.size(), [&digits](Char* o) { return putChars(digits.bytes(), o); });
    }

private:
    std::size_t fill(std::size_t n) const { return n < width_ ? width_ - n : 0; }

    StrView before_, after_;
    bool left_ = false;
    std::size_t width_ = 0;
    char32_t conversion_ = 0;
};

}  // namespace quorvel::util
