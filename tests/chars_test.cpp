#include "quorvel/parse/chars.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace parse = quorvel::parse;

namespace {

using Ranges = std::vector<std::pair<char32_t, char32_t>>;

bool inRanges(const Ranges& ranges, char32_t c) {
    for (const auto& [first, last] : ranges)
        if (c >= first && c <= last) return true;
    return false;
}

std::string hex(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

constexpr char32_t kLastCodePoint = 0x10FFFF;

// The letters, marks and numbers of Unicode 5.1 below U+0100.
const Ranges kLatin1AlphaNum = {
    {U'0', U'9'},     {U'A', U'Z'},     {U'a', U'z'},     {0xAA, 0xAA},
    {0xB2, 0xB3},     {0xB5, 0xB5},     {0xB9, 0xBA},     {0xBC, 0xBE},
    {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0xFF},
};

// Tab to carriage return, space, and the space separators of Unicode 5.1.
const Ranges kSpaces = {
    {0x09, 0x0D},     {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680},
    {0x180E, 0x180E}, {0x2000, 0x200A}, {0x202F, 0x202F}, {0x205F, 0x205F},
    {0x3000, 0x3000},
};

const Ranges kHexDigits = {{U'0', U'9'}, {U'A', U'F'}, {U'a', U'f'}};

TEST(CharClasses, Latin1LettersAndDigits) {
    for (char32_t c = 0; c < 0x100; ++c) {
        EXPECT_EQ(parse::isAlphaNum(c), inRanges(kLatin1AlphaNum, c)) << hex(c);
        // The generated ranges agree with the fast table.
        EXPECT_EQ(parse::detail::inAlphaNumRanges(c), inRanges(kLatin1AlphaNum, c)) << hex(c);
    }
    // The characters a section name most often holds besides letters.
    for (char32_t c : {U'_', U'.', U'-', U'$', char32_t{0xD7}, char32_t{0xF7}})
        EXPECT_FALSE(parse::isAlphaNum(c)) << hex(c);
}

TEST(CharClasses, LettersAndDigitsAboveLatin1) {
    struct Case {
        char32_t c;
        bool in;
        const char* what;
    };
    const Case cases[] = {
        {0x0100, true, "Lu, first code point past the table"},
        {0x02C1, true, "Lm, last of a range"},
        {0x02C2, false, "Sk, just after it"},
        {0x01C5, true, "Lt"},
        {0x0370, true, "Lu added in 5.1"},
        {0x0375, false, "Sk"},
        {0x0BD0, true, "Lo added in 5.1"},
        {0x0300, true, "Mn"},
        {0x0903, true, "Mc"},
        {0x20DD, true, "Me"},
        {0x0660, true, "Nd"},
        {0xFF10, true, "Nd, fullwidth digit zero"},
        {0x2160, true, "Nl"},
        {0x3007, true, "Nl, ideographic zero"},
        {0x2460, true, "No"},
        {0x4E00, true, "first CJK ideograph"},
        {0x9FC3, true, "last CJK ideograph of 5.1"},
        {0x9FC4, false, "CJK ideograph added in 5.2"},
        {0xAC00, true, "first Hangul syllable"},
        {0xD7A3, true, "last Hangul syllable"},
        {0xD7A4, false, "unassigned"},
        {0x10400, true, "Lu, Deseret"},
        {0x1D7FF, true, "Nd, last mathematical digit"},
        {0x1D800, false, "unassigned"},
        {0x20000, true, "first CJK Extension B ideograph"},
        {0x2A6D6, true, "last CJK Extension B ideograph"},
        {0x2A6D7, false, "unassigned"},
        {0xE0100, true, "Mn, first variation selector supplement"},
        {0xE01EF, true, "Mn, last variation selector supplement, last range"},
        {0xE01F0, false, "past the last range"},
        {0x0526, false, "Cyrillic letter added in 6.0"},
        {0x0620, false, "Arabic letter added in 6.0"},
        {0x08A0, false, "Arabic letter added in 6.1"},
        {0xA78D, false, "Latin letter added in 6.0"},
        {0xA7F2, false, "modifier letter added in 14.0"},
        {0x1E900, false, "Adlam letter added in 9.0"},
        {0x203F, false, "Pc, undertie"},
        {0xFF3F, false, "Pc, fullwidth low line"},
        {0x2028, false, "Zl"},
        {0x3000, false, "Zs"},
        {0x200B, false, "Cf"},
        {0xD800, false, "surrogate"},
        {0xE000, false, "private use"},
        {0xFFFF, false, "noncharacter"},
        {kLastCodePoint, false, "last code point"},
        {0x110000, false, "beyond Unicode"},
        {0xFFFFFFFF, false, "beyond Unicode"},
    };
    for (const Case& k : cases) EXPECT_EQ(parse::isAlphaNum(k.c), k.in) << hex(k.c) << " " << k.what;
}

TEST(CharClasses, SpaceIsExactlyTheListedCharacters) {
    for (char32_t c = 0; c <= kLastCodePoint; ++c) {
        if (parse::isSpace(c) != inRanges(kSpaces, c)) ADD_FAILURE() << hex(c);
    }
    // Line ends and separators that other whitespace tests accept.
    for (char32_t c : {char32_t{0x85}, char32_t{0x2028}, char32_t{0x2029}, char32_t{0x1C},
                       char32_t{0x1F}, char32_t{0x200B}, char32_t{0xFEFF}})
        EXPECT_FALSE(parse::isSpace(c)) << hex(c);
}

TEST(CharClasses, HexDigitIsAsciiOnly) {
    for (char32_t c = 0; c <= kLastCodePoint; ++c) {
        if (parse::isHexDigit(c) != inRanges(kHexDigits, c)) ADD_FAILURE() << hex(c);
    }
    EXPECT_FALSE(parse::isHexDigit(0xFFFFFFFF));
}

}  // namespace
