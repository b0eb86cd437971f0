#include "quorvel/parse/error.hpp"
#include "quorvel/parse/tokens.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parse = quorvel::parse;
using parse::Message;
using parse::MessageText;
using parse::ParseError;
using parse::SourcePos;
using quorvel::Str;
using quorvel::StrView;

namespace {

std::string u8(const Str& s) { return quorvel::util::toUtf8(s); }

Message msg(Message::Kind k, StrView text) { return Message(k, MessageText::plain(text)); }
Message wanted(StrView t) { return msg(Message::Kind::Expect, t); }
Message found(StrView t) { return msg(Message::Kind::SysUnExpect, t); }
Message unexpected(StrView t) { return msg(Message::Kind::UnExpect, t); }
Message message(StrView t) { return msg(Message::Kind::Message, t); }

std::string shown(std::vector<Message> ms, std::int64_t line = 1, std::int64_t column = 1) {
    return u8(parse::show(ParseError(SourcePos(Str(), line, column), std::move(ms))));
}

// The error text of running p over the text, which must fail.
template <class P>
std::string failureText(const P& p, std::u32string_view text) {
    auto r = parse::runPT(p, Str(), parse::Input::fromText(text));
    if (r.index() != 0) return "(no error)";
    return u8(parse::show(std::get<0>(r)));
}

constexpr StrView kArchive = U"Archive member included because of file (symbol)";

TEST(ErrorText, FirstLiteralOfAMapFile) {
    const auto heading = parse::string_(kArchive);
    const std::string wantedLine = "\nexpecting \"Archive member included because of file (symbol)\"";
    EXPECT_EQ(failureText(heading, U""), "(line 1, column 1):\nunexpected end of input" + wantedLine);
    EXPECT_EQ(failureText(heading, U"Memory Configuration\n"), "(line 1, column 1):\nunexpected \"M\"" + wantedLine);
    EXPECT_EQ(failureText(heading, U"Al"), "(line 1, column 1):\nunexpected \"l\"" + wantedLine);
    EXPECT_EQ(failureText(heading, U"Archive"), "(line 1, column 1):\nunexpected end of input" + wantedLine);
}

TEST(ErrorText, FoundItemsAreQuotedCharacters) {
    struct Case {
        char32_t c;
        std::string line;
    };
    const Case cases[] = {
        {U'\n', "unexpected \"\\n\""}, {U'\t', "unexpected \"\\t\""}, {U' ', "unexpected \" \""},
        {U'"', "unexpected \"\\\"\""}, {U'\\', "unexpected \"\\\\\""}, {233, "unexpected \"\\233\""},
        {U'\'', "unexpected \"'\""},   {0, "unexpected \"\\NUL\""},   {127, "unexpected \"\\DEL\""},
    };
    for (const Case& c : cases) {
        const Str text(1, c.c);
        EXPECT_EQ(failureText(parse::char_(U'x'), text), "(line 1, column 1):\n" + c.line + "\nexpecting \"x\"")
            << static_cast<unsigned>(c.c);
    }
}

TEST(ErrorText, WantedLiteralsAreQuotedTexts) {
    struct Case {
        StrView literal;
        std::string line;
    };
    const Case cases[] = {
        {U"\u00e91", "expecting \"\\233\\&1\""}, {U"\u00e9x", "expecting \"\\233x\""},
        {U"\x0eH", "expecting \"\\SO\\&H\""},     {U"\x0eI", "expecting \"\\SOI\""},
        {U"a\"b", "expecting \"a\\\"b\""},         {U"\u00e9\"", "expecting \"\\233\\\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureText(parse::string_(c.literal), U"?"), "(line 1, column 1):\nunexpected \"?\"\n" + c.line)
            << c.line;
}

TEST(ErrorText, FoundItemLine) {
    // Sorted by kind; within a kind the built order decides.
    EXPECT_EQ(shown({wanted(U"a"), found(U"b"), wanted(U"c"), found(U"d")}),
              "(line 1, column 1):\nunexpected b\nexpecting a or c");
    EXPECT_EQ(shown({found(U""), found(U"\"x\"")}), "(line 1, column 1):\nunexpected end of input");
    EXPECT_EQ(shown({found(U"\"x\""), found(U"")}), "(line 1, column 1):\nunexpected \"x\"");
    // An UnExpect hides the found item.
    EXPECT_EQ(shown({found(U"b"), unexpected(U"u"), unexpected(U"v")}), "(line 1, column 1):\nunexpected u or v");
    EXPECT_EQ(shown({found(U"b"), message(U"m1"), message(U"m2")}), "(line 1, column 1):\nunexpected b\nm1 or m2");
    // Equal lines show once.
    EXPECT_EQ(shown({unexpected(U"u"), message(U"unexpected u")}), "(line 1, column 1):\nunexpected u");
}

TEST(ErrorText, ItemLists) {
    struct Case {
        std::vector<StrView> items;
        std::string text;  // after "unexpected b"
    };
    const Case cases[] = {
        {{U"x"}, "\nexpecting x"},
        {{U"x", U"y"}, "\nexpecting x or y"},
        {{U"x", U"y", U"z"}, "\nexpecting x, y or z"},
        {{U"w", U"x", U"y", U"z"}, "\nexpecting w, x, y or z"},
        {{U"x", U"x", U"y"}, "\nexpecting x or y"},
        {{U"x", U"y", U"x"}, "\nexpecting x or y"},
        {{U"", U"x", U"", U"y"}, "\nexpecting x or y"},
        {{U""}, ""},
        {{U"", U""}, ""},
    };
    for (const Case& c : cases) {
        std::vector<Message> ms{found(U"b")};
        for (StrView i : c.items) ms.push_back(wanted(i));
        EXPECT_EQ(shown(ms), "(line 1, column 1):\nunexpected b" + c.text) << c.text;
    }
    EXPECT_EQ(shown({wanted(U"x"), wanted(U"y")}), "(line 1, column 1):\nexpecting x or y");
}

TEST(ErrorText, PositionPart) {
    EXPECT_EQ(shown({}, 3, 1), "(line 3, column 1):unknown parse error");
    EXPECT_EQ(shown({wanted(U"")}, 3, 1), "(line 3, column 1):");
    EXPECT_EQ(shown({found(U"\"q\"")}, 12345, 678), "(line 12345, column 678):\nunexpected \"q\"");
    EXPECT_EQ(u8(parse::show(ParseError(parse::initialPos(U"x"), {found(U"")}))),
              "\"x\" (line 1, column 1):\nunexpected end of input");
    // The name is written as it is.
    EXPECT_EQ(u8(parse::show(ParseError(parse::initialPos(U"a\"\u00e9"), {}))),
              "\"a\"\u00e9\" (line 1, column 1):unknown parse error");
}

TEST(ErrorText, ShowErrorMessagesUsesTheGivenWords) {
    const std::vector<Message> ms =
        parse::errorMessages(ParseError(SourcePos(), {wanted(U"a"), found(U""), wanted(U"b"), message(U"m")}));
    EXPECT_EQ(u8(parse::showErrorMessages(U"OR", U"UNKNOWN", U"WANT", U"GOT", U"EOF", ms)),
              "\nGOT EOF\nWANT a OR b\nm");
    EXPECT_EQ(u8(parse::showErrorMessages(U"OR", U"UNKNOWN", U"WANT", U"GOT", U"EOF", {})), "UNKNOWN");
}

}  // namespace
