#include "quorvel/parse/hex.hpp"

#include <vector>

namespace quorvel::parse::hex {

Integer bigValue(std::string_view digits) {
    // One nibble a byte, imported four bits a byte: linear in the digits,
    // where shifting the value up for each digit would be quadratic.
    std::vector<unsigned char> nibbles(digits.size());
    for (std::size_t i = 0; i < digits.size(); ++i)
        nibbles[i] = static_cast<unsigned char>(detail::kHexValue[static_cast<unsigned char>(digits[i])]);
    Integer v;
    boost::multiprecision::import_bits(v, nibbles.begin(), nibbles.end(), 4, true);
    return v;
}

void Accumulator::spill() {
    digits_.reserve(2 * kWordDigits);
    for (std::size_t i = kWordDigits; i-- > 0;)
        digits_.push_back("0123456789abcdef"[(word_ >> (4 * i)) & 0xF]);
}

}  // namespace quorvel::parse::hex
