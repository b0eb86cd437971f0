#include "quorvel/parse/tokens.hpp"

#include "parse_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parse = quorvel::parse;
using parse::Message;
using parse::ParseError;
using parse::Reply;
using parse::SourcePos;
using parse::State;
using quorvel::Integer;
using quorvel::Str;
using quorvel::StrView;

namespace {

using namespace quorvel::testing;

// The character at a state, as a one-character text ("" at the end).
std::string next(const State& s) {
    std::uint32_t w;
    const char32_t c = s.input.peek(w);
    return c == parse::kEndOfInput ? "" : u8(Str(1, c));
}

const std::string kNoLineEnd = "Exp:end of line Sys: Sys: Sys: Sys:";

TEST(Tokens, SatisfyCharOneOfNoneOf) {
    const auto digit = parse::satisfy([](char32_t c) { return c >= U'0' && c <= U'9'; });
    EXPECT_EQ(describe(runOn(digit, U"7x")), "consumed-ok at (1,2) | (1,2)");
    EXPECT_EQ(describe(runOn(digit, U"g")), "empty-error | (1,1) Sys:\"g\"");
    EXPECT_EQ(describe(runOn(digit, U"")), "empty-error | (1,1) Sys:");
    EXPECT_EQ(describe(runOn(parse::char_(U'a'), U"b")), "empty-error | (1,1) Exp:\"a\" Sys:\"b\"");
    EXPECT_EQ(describe(runOn(parse::char_(U'a'), U"")), "empty-error | (1,1) Exp:\"a\" Sys:");
    EXPECT_EQ(*runOn(parse::char_(U'\t'), U"\t").value, U'\t');
    EXPECT_EQ(describe(runOn(parse::char_(U'\t'), U"\t")), "consumed-ok at (1,9) | (1,9)");
    EXPECT_EQ(describe(runOn(parse::oneOf(U"._"), U"_")), "consumed-ok at (1,2) | (1,2)");
    EXPECT_EQ(describe(runOn(parse::oneOf(U"._"), U"a")), "empty-error | (1,1) Sys:\"a\"");
    EXPECT_EQ(describe(runOn(parse::noneOf(U")"), U")")), "empty-error | (1,1) Sys:\")\"");
    EXPECT_EQ(describe(runOn(parse::noneOf(U")"), U"\n")), "consumed-ok at (2,1) | (2,1)");
}

TEST(Tokens, StringFailsWhereItStarted) {
    const auto load = parse::string_(U"LOAD");
    EXPECT_EQ(describe(runOn(load, U"LOX")), "consumed-error | (1,1) Exp:\"LOAD\" Sys:\"X\"");
    EXPECT_EQ(describe(runOn(load, U"X")), "empty-error | (1,1) Exp:\"LOAD\" Sys:\"X\"");
    EXPECT_EQ(describe(runOn(load, U"LOA")), "consumed-error | (1,1) Exp:\"LOAD\" Sys:");
    EXPECT_EQ(describe(runOn(load, U"load")), "empty-error | (1,1) Exp:\"LOAD\" Sys:\"l\"");
    EXPECT_EQ(describe(runOn(load, U"LOAD x")), "consumed-ok at (1,5) | (1,5)");
    EXPECT_EQ(describe(runOn(parse::string_(U"a\n\tb"), U"a\n\tbc")), "consumed-ok at (2,10) | (2,10)");
    // Away from the first column, the failure still lies at the start.
    const auto shifted = parse::seq(parse::char_(U' '), parse::string_(U"LOAD"));
    EXPECT_EQ(describe(runOn(shifted, U" LOX")), "consumed-error | (1,2) Exp:\"LOAD\" Sys:\"X\"");
}

TEST(Tokens, LineReadsUpToTheLineEnd) {
    struct Case {
        std::u32string_view input;
        std::string value;
        std::string after;  // position after the line
        std::string nextChar;
    };
    const Case cases[] = {
        {U"abc\nrest", "abc", "(2,1)", "r"},
        {U"abc\r\nrest", "abc", "(2,1)", "r"},
        {U"abc\n\rrest", "abc", "(2,2)", "r"},
        {U"abc\rrest", "abc", "(1,5)", "r"},
        {U"\r\rX", "", "(1,2)", "\r"},
        {U"\n", "", "(2,1)", ""},
        {U"\n\n", "", "(2,1)", "\n"},
        {U"a\tb \u00e9\u20ac\U0001D11E\u00a0\n", "a\tb \u00e9\u20ac\U0001D11E\u00a0", "(2,1)", ""},
        {U"x\r\n\r\ny", "x", "(2,1)", "\n"},
    };
    for (const Case& c : cases) {
        const Reply<Str> r = runOn(parse::line, c.input);
        ASSERT_TRUE(r.ok) << u8(Str(c.input));
        EXPECT_TRUE(r.consumed);
        EXPECT_EQ(u8(*r.value), c.value);
        EXPECT_EQ(where(r.state.pos), c.after) << u8(Str(c.input));
        EXPECT_EQ(next(r.state), c.nextChar);
        EXPECT_TRUE(parse::errorIsUnknown(r.error));
        const Reply<parse::Unit> skipped = runOn(parse::skipLine, c.input);
        EXPECT_EQ(describe(skipped), describe(r));
    }
    // The second of two CRs ends a further, empty line on the same line.
    const auto twoLines = parse::seq(parse::line, parse::line);
    const auto r = runOn(twoLines, U"\r\rX");
    EXPECT_EQ(describe(r), "consumed-ok at (1,3) | (1,3)");
    EXPECT_EQ(u8(*r.value), "");
}

TEST(Tokens, LineFailsOnlyAtTheEndOfTheInput) {
    struct Case {
        std::u32string_view input;
        std::string want;
    };
    const Case cases[] = {
        {U"", "empty-error | (1,1) " + kNoLineEnd},
        {U"abc", "consumed-error | (1,4) " + kNoLineEnd},
        {U"a\tb", "consumed-error | (1,10) " + kNoLineEnd},
        {U"\u00e9\u00e9", "consumed-error | (1,3) " + kNoLineEnd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(runOn(parse::line, c.input)), c.want);
        EXPECT_EQ(describe(runOn(parse::skipLine, c.input)), c.want);
    }
    const auto r = parse::runPT(parse::line, Str(), parse::Input::fromText(U"abc"));
    ASSERT_EQ(r.index(), 0u);
    EXPECT_EQ(u8(parse::show(std::get<0>(r))), "(line 1, column 4):\nunexpected end of input\nexpecting end of line");
}

TEST(Tokens, EolVariants) {
    struct Case {
        std::u32string_view input;
        std::u32string_view value;
        std::string after;
    };
    // The input folds CR LF into one line feed before any parser sees it.
    const Case cases[] = {
        {U"\r\nX", U"\n", "(2,1)"},   {U"\n\rX", U"\n\r", "(2,2)"}, {U"\rX", U"\r", "(1,2)"},
        {U"\nX", U"\n", "(2,1)"},     {U"\r\rX", U"\r", "(1,2)"},   {U"\n\nX", U"\n", "(2,1)"},
        {U"\r", U"\r", "(1,2)"},      {U"\n", U"\n", "(2,1)"},      {U"\r\r\nX", U"\r\n", "(2,1)"},
        {U"\r\n\rX", U"\n\r", "(2,2)"},
    };
    for (const Case& c : cases) {
        const auto r = runOn(parse::eol, c.input);
        ASSERT_TRUE(r.ok) << u8(Str(c.input));
        EXPECT_EQ(u8(*r.value), u8(c.value)) << u8(Str(c.input));
        EXPECT_EQ(describe(r), "consumed-ok at " + c.after + " | " + c.after) << u8(Str(c.input));
    }
    EXPECT_EQ(describe(runOn(parse::eol, U"X\n")), "empty-error | (1,1) Exp:end of line Sys:\"X\" Sys:\"X\" Sys:\"X\" Sys:\"X\"");
    EXPECT_EQ(describe(runOn(parse::eol, U"")), "empty-error | (1,1) " + kNoLineEnd);
}

TEST(Tokens, WhitespaceAndClasses) {
    const auto s = runOn(parse::spaces, U"  \n\tX");
    EXPECT_EQ(describe(s), "consumed-ok at (2,9) | (2,9)");
    EXPECT_EQ(next(s.state), "X");
    EXPECT_EQ(describe(runOn(parse::spaces, U"X")), "empty-ok at (1,1) | (1,1)");
    EXPECT_EQ(describe(runOn(parse::spaces, U"")), "empty-ok at (1,1) | (1,1)");
    EXPECT_EQ(describe(runOn(parse::spaces, U"\u00a0\u3000\u2028")), "consumed-ok at (1,3) | (1,3)");

    EXPECT_EQ(describe(runOn(parse::nonspace, U"\u00a0")), "empty-error | (1,1) Sys:\"\\160\"");
    EXPECT_EQ(describe(runOn(parse::nonspace, U" ")), "empty-error | (1,1) Sys:\" \"");
    EXPECT_EQ(describe(runOn(parse::nonspace, U"")), "empty-error | (1,1) Sys:");
    EXPECT_EQ(describe(runOn(parse::nonspace, U"\u2028")), "consumed-ok at (1,2) | (1,2)");

    for (std::u32string_view ok : {U"0", U"z", U"Q", U"\u00b5", U"\u00e9"})
        EXPECT_EQ(describe(runOn(parse::alphaNum(), ok)), "consumed-ok at (1,2) | (1,2)") << u8(Str(ok));
    EXPECT_EQ(describe(runOn(parse::alphaNum(), U"_")), "empty-error | (1,1) Exp:letter or digit Sys:\"_\"");
    EXPECT_EQ(describe(runOn(parse::alphaNum(), U".")), "empty-error | (1,1) Exp:letter or digit Sys:\".\"");
    EXPECT_EQ(describe(runOn(parse::alphaNum(), U"-")), "empty-error | (1,1) Exp:letter or digit Sys:\"-\"");

    EXPECT_EQ(describe(runOn(parse::hexDigit(), U"F")), "consumed-ok at (1,2) | (1,2)");
    EXPECT_EQ(describe(runOn(parse::hexDigit(), U"g")), "empty-error | (1,1) Exp:hexadecimal digit Sys:\"g\"");
    EXPECT_EQ(describe(runOn(parse::space(), U"x")), "empty-error | (1,1) Exp:space Sys:\"x\"");
}

TEST(Tokens, ParseHexValues) {
    struct Case {
        std::u32string_view input;
        Integer value;
        std::string after;
    };
    const Integer two64 = Integer(1) << 64;
    const Case cases[] = {
        {U"0x1F", 31, "(1,5)"},
        {U"0xaBc", 2748, "(1,6)"},
        {U"0x0", 0, "(1,4)"},
        {U"0x10000000000000000", two64, "(1,20)"},
        {U"0xfffffffffffffff", (Integer(1) << 60) - 1, "(1,18)"},
        {U"0xffffffffffffffff", two64 - 1, "(1,19)"},
        {U"0x1ffffffffffffffff", two64 * 2 - 1, "(1,20)"},
        {U"0x00000000000000000000001", 1, "(1,26)"},
        {U"0x123456789abcdef0123456789ABCDEF", Integer("0x123456789abcdef0123456789ABCDEF"), "(1,34)"},
        {U"0x1Fz", 31, "(1,5)"},
        {U"0x08000000 0x4", 0x8000000, "(1,11)"},
    };
    for (const Case& c : cases) {
        const auto r = runOn(parse::parseHex, c.input);
        ASSERT_TRUE(r.ok) << u8(Str(c.input));
        EXPECT_EQ(*r.value, c.value) << u8(Str(c.input));
        EXPECT_EQ(describe(r), "consumed-ok at " + c.after + " | " + c.after) << u8(Str(c.input));
    }
}

TEST(Tokens, ParseHexFailures) {
    struct Case {
        std::u32string_view input;
        std::string want;
    };
    const Case cases[] = {
        {U"0X1F", "consumed-error | (1,2) Exp:\"x\" Sys:\"X\""},
        {U"0xg", "consumed-error | (1,3) Exp:hexadecimal digit Sys:\"g\""},
        {U"0x", "consumed-error | (1,3) Exp:hexadecimal digit Sys:"},
        {U"0", "consumed-error | (1,2) Exp:\"x\" Sys:"},
        {U"5", "empty-error | (1,1) Exp:\"0\" Sys:\"5\""},
        {U"", "empty-error | (1,1) Exp:\"0\" Sys:"},
        {U"x1", "empty-error | (1,1) Exp:\"0\" Sys:\"x\""},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(runOn(parse::parseHex, c.input)), c.want) << u8(Str(c.input));
}

}  // namespace
