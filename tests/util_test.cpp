#include "quorvel/util/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quorvel::Integer;
using quorvel::Str;
namespace util = quorvel::util;

namespace {

std::string u8(const Str& s) { return util::toUtf8(s); }

std::vector<std::string> u8(const std::vector<Str>& v) {
    std::vector<std::string> out;
    for (const Str& s : v) out.push_back(u8(s));
    return out;
}

TEST(Join, PutsSeparatorOnlyBetweenNeighbours) {
    EXPECT_EQ(u8(util::join(U", ", {})), "");
    EXPECT_EQ(u8(util::join(U", ", {U"a"})), "a");
    EXPECT_EQ(u8(util::join(U" ", {U"a", U"", U"b"})), "a  b");
    EXPECT_EQ(u8(util::join(U"-", {U"", U""})), "-");
    EXPECT_EQ(u8(util::join(U"", {U"x", U"y"})), "xy");
}

TEST(SlicePath, SplitsAtSlashOnly) {
    struct Case {
        Str path;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases = {
        {U"", {}},
        {U"a/b/c", {"a", "b", "c"}},
        {U"/a//b/", {"/a", "b"}},
        {U"./x/../y", {"x", "..", "y"}},
        {U".", {}},
        {U"./", {}},
        {U"/", {"/"}},
        {U"//", {"/"}},
        {U"/./a", {"/a"}},
        {U"../a", {"..", "a"}},
        {U"/../a", {"/..", "a"}},
        {U"c:\\dir\\file.o", {"c:\\dir\\file.o"}},
        {U"a/.../.b", {"a", "...", ".b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(u8(util::slice_path(c.path)), c.parts) << u8(c.path);
    }
}

TEST(Decimal, WritesAllDigits) {
    EXPECT_EQ(u8(util::decimal(0)), "0");
    EXPECT_EQ(u8(util::decimal(-42)), "-42");
    Integer big = 1;
    big <<= 64;
    EXPECT_EQ(u8(util::decimal(big)), "18446744073709551616");
    EXPECT_EQ(u8(util::decimal(-big * big)), "-340282366920938463463374607431768211456");
}

TEST(Uprintf, FillsFieldsAndNeverCuts) {
    struct Case {
        Str format;
        util::FieldValue value;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {U"%8d", Integer(1024), "    1024"},
        {U"Flash: %8d", Integer(1024), "Flash:     1024"},
        {U"%6d", Integer(36), "    36"},
        {U"%6d", Integer(0), "     0"},
        {U"%6d", Integer(-5), "    -5"},
        {U"%6d", Integer(123456), "123456"},
        {U"%6d", Integer(1234567), "1234567"},
        {U"%6d", Integer(-12345), "-12345"},
        {U"%-6d", Integer(-5), "-5    "},
        {U"%d", Integer(77), "77"},
        {U"%35s", Str(U".text"), std::string(30, ' ') + ".text"},
        {U"%-35s", Str(U"ab"), "ab" + std::string(33, ' ')},
        {U"%35s", Str(), std::string(35, ' ')},
        {U"%-35s", Str(), std::string(35, ' ')},
        {U"%35s", Str(40, U'x'), std::string(40, 'x')},
        {U"%-35s", Str(40, U'x'), std::string(40, 'x')},
        {U"<%s>", Str(U"mid"), "<mid>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(u8(util::uprintf(c.format, c.value)), c.expected) << u8(c.format);
    }
}

TEST(Uprintf, WidthCountsCodePointsNotBytes) {
    // Two code points of two bytes each fill two places of the field.
    EXPECT_EQ(util::uprintf(U"%4s", Str(U"\u00e9\u00e9")), Str(U"  \u00e9\u00e9"));
    EXPECT_EQ(util::uprintf(U"%-3s|", Str(U"\U0001F600")), Str(U"\U0001F600  |"));
}

TEST(Uprintf, RejectsMisuse) {
    EXPECT_THROW(util::uprintf(U"%d", Str(U"x")), std::invalid_argument);
    EXPECT_THROW(util::uprintf(U"%s", Integer(1)), std::invalid_argument);
    EXPECT_THROW(util::uprintf(U"%d %d", Integer(1)), std::invalid_argument);
    EXPECT_THROW(util::uprintf(U"%8", Integer(1)), std::invalid_argument);
}

TEST(Quoted, EscapesLikeAStringLiteral) {
    struct Case {
        Str text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {U"", R"("")"},
        {U"a\"b", R"("a\"b")"},
        {U"\\", R"("\\")"},
        {U"it's", R"("it's")"},
        {U"\n\t \a\b\v\f\r", R"("\n\t \a\b\v\f\r")"},
        {Str(1, U'\0'), R"("\NUL")"},
        {U"\x01\x06\x0f\x1b\x1f", R"("\SOH\ACK\SI\ESC\US")"},
        {U"\x7f", R"("\DEL")"},
        {U"\u00e9", R"("\233")"},
        {U"\u00e91", R"("\233\&1")"},
        {U"\u00e9x", R"("\233x")"},
        {U"\u00e9\u00e9", R"("\233\233")"},
        {U"\u00e9\"", R"("\233\"")"},
        {U"\U0001F600", R"("\128512")"},
        {U"\x0eH", R"("\SO\&H")"},
        {U"\x0eI", R"("\SOI")"},
        {U"\x0e", R"("\SO")"},
        {U"\x0e\x0e", R"("\SO\SO")"},
        {U"\x7f" U"1", R"("\DEL1")"},
        {U"\x01" U"2", R"("\SOH2")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(u8(util::quoted(c.text)), c.expected) << c.expected;
    }
}

TEST(Quoted, AppendsToExistingText) {
    Str out = U"x=";
    util::appendQuoted(U"1", out);
    EXPECT_EQ(u8(out), "x=\"1\"");
}

TEST(Utf8, RoundTripsEveryPlane) {
    const Str text = U"a\u00e9\u20ac\U0001F600\U0010FFFF";
    const std::string bytes = util::toUtf8(text);
    EXPECT_EQ(bytes, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf");
    EXPECT_EQ(util::fromUtf8(bytes), text);
    std::string appended = "<";
    util::appendUtf8(U"\u00e9", appended);
    EXPECT_EQ(appended, "<\xc3\xa9");
}

TEST(Utf8, EncodesEachCharacterWhereverItStands) {
    // A character of two to four bytes at every place in a run of ASCII
    // text: the same bytes as when each character is encoded alone.
    const std::vector<char32_t> wide = {U'\u00e9', U'\u20ac', U'\U0001F600', char32_t(0xDC00)};
    for (const char32_t c : wide) {
        for (std::size_t at = 0; at < 40; ++at) {
            Str text(40, U'a');
            text[at] = c;
            text += U"bcdefghijklmnopqrstuvwxyz";
            std::string expected = "<";
            for (const char32_t t : text) expected += util::toUtf8(Str(1, t));
            std::string got = "<";
            util::appendUtf8(text, got);
            EXPECT_EQ(got, expected) << at;
        }
    }
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "\xf0\x9f\x98\x80";
    EXPECT_EQ(util::toUtf8(Str(1000, U'\U0001F600')), many);
}

TEST(Utf8, ReplacesBrokenSequences) {
    const Str r(1, U'\uFFFD');
    EXPECT_EQ(util::fromUtf8("\xff"), r);
    EXPECT_EQ(util::fromUtf8("a\xc3"), U"a" + r);                     // cut short
    EXPECT_EQ(util::fromUtf8("\xc0\xaf"), r + r);                     // overlong
    EXPECT_EQ(util::fromUtf8("\xed\xa0\x80"), r + r + r);             // surrogate
    EXPECT_EQ(util::fromUtf8("\xf4\x90\x80\x80"), r + r + r + r);     // past U+10FFFF
    EXPECT_EQ(util::fromUtf8("\xe2\x82x"), r + U"x");
    EXPECT_EQ(util::toUtf8(Str(1, char32_t(0xD800))), "\xef\xbf\xbd");
}

TEST(Utf8, LosslessDecodingGivesBackEveryByte) {
    const std::vector<std::string> cases = {
        "",
        "x\xffy.map",
        "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",  // well-formed
        "a\xc3",                                     // cut short
        "\xc0\xaf",                                  // overlong
        "\xed\xa0\x80\xed\xb2\x80",                    // surrogates
        "\xf4\x90\x80\x80\xf5",                        // past U+10FFFF
        "\xe2\x82x\x80\xbf",                           // broken, lone continuations
        "\xef\xbf\xbd\xff",                            // U+FFFD itself, then a byte
        std::string(40, 'a') + "\xfe" + std::string(40, 'b'),
    };
    for (const std::string& bytes : cases) {
        const Str text = util::fromUtf8Lossless(bytes);
        EXPECT_EQ(util::toUtf8(text), bytes) << bytes;
        std::string appended = "<";
        util::appendUtf8(text, appended);
        EXPECT_EQ(appended, "<" + bytes) << bytes;
    }
    // Well-formed text decodes as it always does; each other byte is one
    // value of its own, which no character shares.
    EXPECT_EQ(util::fromUtf8Lossless("a\xc3\xa9\xf0\x9f\x98\x80"), U"a\u00e9\U0001F600");
    const Str two = util::fromUtf8Lossless("\xe2\x82");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NE(two[0], two[1]);
    EXPECT_NE(util::fromUtf8Lossless("\xff"), util::fromUtf8Lossless("\xef\xbf\xbd"));
    // A lone surrogate, as a UTF-16 command line may hold, is no byte.
    EXPECT_EQ(util::toUtf8(Str(1, char32_t(0xDC80))), "\xef\xbf\xbd");
    // The replacing decoder is unchanged.
    EXPECT_EQ(util::fromUtf8("x\xffy"), U"x\uFFFDy");

    // Every pair of bytes, and every triple of bytes that start, continue or
    // break sequences.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::string bytes{static_cast<char>(a), static_cast<char>(b)};
            ASSERT_EQ(util::toUtf8(util::fromUtf8Lossless(bytes)), bytes) << a << " " << b;
        }
    }
    const std::string edges = "\x01\x41\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc2\xdf\xe0\xed\xef\xf0\xf4\xf5\xff";
    for (const char a : edges) {
        for (const char b : edges) {
            for (const char c : edges) {
                const std::string bytes{a, b, c};
                ASSERT_EQ(util::toUtf8(util::fromUtf8Lossless(bytes)), bytes);
            }
        }
    }
}

}  // namespace
