// The value of a run of hexadecimal digits, as the exact token parser and
// the fast paths both build it.
//
// Up to kWordDigits digits are folded into a machine word as they come;
// a longer run is kept as its digits and turned into an unbounded integer
// at its end, in one pass, so that a number of any length takes time in
// proportion to its digits.
#pragma once

#include "quorvel/parse/chars.hpp"
#include "quorvel/types/records.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::parse::hex {

// What a number begins with, before its digits.
inline constexpr char kPrefix[] = {'0', 'x'};

// The digits that a 64-bit word holds.
inline constexpr std::size_t kWordDigits = 16;

// The value of a run of more than kWordDigits digits (bytes of which
// kHexValue is not -1), most significant first.
Integer bigValue(std::string_view digits);

// The value of a run of digits, however long.
inline types::detail::CompactInteger value(std::string_view digits) {
    if (digits.size() > kWordDigits) return types::detail::CompactInteger(bigValue(digits));
    std::uint64_t w = 0;
    for (const char d : digits) w = (w << 4) | static_cast<unsigned>(detail::kHexValue[static_cast<unsigned char>(d)]);
    return types::detail::CompactInteger::ofWord(w);
}

// Gathers the digits of a number one at a time.
class Accumulator {
public:
    void push(char digit) {
        if (n_ < kWordDigits) {
            word_ = (word_ << 4) | static_cast<unsigned>(detail::kHexValue[static_cast<unsigned char>(digit)]);
        } else {
            if (n_ == kWordDigits) spill();
            digits_.push_back(digit);
        }
        ++n_;
    }
    Integer value() const { return n_ <= kWordDigits ? Integer(word_) : bigValue(digits_); }

private:
    // The word's digits, once more come than it holds.
    void spill();

    std::uint64_t word_ = 0;
    std::size_t n_ = 0;
    std::string digits_;  // all digits, once there are more than kWordDigits
};

}  // namespace quorvel::parse::hex
