#include "quorvel/parse/input.hpp"
#include "quorvel/parse/tokens.hpp"

#include "parse_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace parse = quorvel::parse;
using parse::DecodeFailure;
using parse::Input;
using parse::Message;
using parse::ParseError;
using parse::Reply;
using parse::SourcePos;
using parse::State;
using quorvel::Str;
using quorvel::StrView;

namespace {

using namespace quorvel::testing;

State startOf(const Input& in) { return State{in.start(), parse::initialPos(Str())}; }

// Deterministic pseudo-random numbers.
struct Lcg {
    std::uint64_t x;
    unsigned below(unsigned n) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((x >> 33) % n);
    }
};

constexpr StrView kLongLiteral = U"ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789-\u00e9\u20ac\U0001D11E-end";
const std::string kLongLiteralBytes = "ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789-\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e-end";

// Lines of ASCII and non-ASCII text, tabs, CR LF, LF CR and lone CR line
// ends, some beginning with XYZ or with (a near miss of) the long literal,
// and one line "#?" near the end; at least `size` bytes.
std::string generatedInput(std::size_t size) {
    static const char* const fragments[] = {
        "abc", " ", "  ", "\t", "XYZ", "0x08001234", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e",
        "\xc2\xa0", "LOAD", ".text", "_", "()", "\\", "\"",
    };
    Lcg rng{12345};
    std::string out;
    bool marked = false;
    while (out.size() < size || !marked) {
        if (!marked && out.size() >= size - size / 16) {
            out += "last line before the mark\n#?\n";
            marked = true;
        }
        const unsigned start = rng.below(10);
        if (start == 0) out += "XYZ";
        if (start == 1) out += kLongLiteralBytes;
        if (start == 2) {
            std::string miss = kLongLiteralBytes;
            miss[rng.below(37) + 1] = '~';  // within the ASCII part
            out += miss;
        }
        const unsigned n = rng.below(12);
        for (unsigned i = 0; i < n; ++i) out += fragments[rng.below(std::size(fragments))];
        const unsigned end = rng.below(10);
        out += end == 0 ? "\r\n" : end == 1 ? "\r" : end == 2 ? "\n\r" : "\n";
    }
    return out;
}

struct Outcome {
    bool ok;
    std::vector<Str> values;
    std::string error;
    bool operator==(const Outcome&) const = default;
};

template <class P>
Outcome outcomeOf(const P& p, const Input& in) {
    auto r = parse::runPT(p, Str(), in);
    if (r.index() == 0) return {false, {}, describe(std::get<0>(r))};
    return {true, std::move(std::get<1>(r)), ""};
}

// p's value followed by the position after it.
template <class P>
auto withPosition(P p) {
    return parse::parserBind(std::move(p), [](Str v) {
        return [v = std::move(v)](const State& s) {
            const std::string at = "@" + std::to_string(s.pos.sourceLine()) + "," + std::to_string(s.pos.sourceColumn());
            const Str text = v + Str(at.begin(), at.end());
            return Reply<Str>::success(false, text, s, parse::blankAt(s));
        };
    });
}

// A line followed by a line that begins with XYZ, else a plain line.
const auto linesBeforeXyz = parse::many(parse::parserPlus(
    parse::try_(withPosition(parse::parserBind(parse::line,
                                               [](Str l) {
                                                   return parse::parserBind(parse::string_(U"XYZ"), [l](StrView) {
                                                       return parse::parserReturn(l + U"|");
                                                   });
                                               }))),
    withPosition(parse::line)));

// The rest of a line that begins with the long literal, else a plain line.
const auto afterLongLiteral = parse::many(parse::parserPlus(
    parse::try_(parse::parserBind(parse::seq(parse::string_(kLongLiteral), parse::line),
                                  [](Str rest) { return parse::parserReturn(U">" + rest); })),
    parse::line));

// Fails without consuming at a "#", else succeeds without consuming.
Reply<parse::Unit> notAtHash(const State& s) {
    std::uint32_t w;
    if (s.input.peek(w) == U'#')
        return Reply<parse::Unit>::failure(false, parse::newErrorMessage(
                                                      parse::SysUnExpect(parse::MessageText::quotedChar(U'#')), s.pos));
    return Reply<parse::Unit>::success(false, parse::Unit{}, s, parse::blankAt(s));
}

// The lines up to "#?", which fails against "#!" after consuming.
const auto toTheMark = parse::parserBind(parse::many(parse::seq(notAtHash, parse::line)), [](std::vector<Str> lines) {
    return parse::parserBind(parse::string_(U"#!"), [lines = std::move(lines)](StrView) {
        return parse::parserReturn(lines);
    });
});

class PieceSizes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bytes_ = new std::string(generatedInput(2 * 1024 * 1024)); }
    static void TearDownTestSuite() {
        delete bytes_;
        bytes_ = nullptr;
    }
    static const std::string& bytes() { return *bytes_; }

    // Irregular reads of 1 to 13 bytes.
    static Input chunked(std::size_t pieceSize) {
        auto pos = std::make_shared<std::size_t>(0);
        auto sizes = std::make_shared<Lcg>(Lcg{99});
        return Input::fromReader(
            [pos, sizes](char* buffer, std::size_t capacity) {
                const std::size_t n = std::min({capacity, bytes().size() - *pos, std::size_t{sizes->below(13) + 1}});
                bytes().copy(buffer, n, *pos);
                *pos += n;
                return n;
            },
            pieceSize);
    }

    // Compares with the outcome over one big piece.
    template <class P>
    static void expectSameInPieces(const P& p, const Outcome& whole,
                                   std::initializer_list<std::size_t> sizes = {1, 2, 3, 7, 64, 4096}) {
        for (std::size_t size : sizes)
            EXPECT_TRUE(outcomeOf(p, Input::fromBytes(bytes(), size)) == whole) << "piece size " << size;
    }

    static std::string* bytes_;
};

std::string* PieceSizes::bytes_ = nullptr;

TEST_F(PieceSizes, BacktrackingOverLinesGivesTheSameValuesAndPositions) {
    const Outcome whole = outcomeOf(linesBeforeXyz, Input::fromBytes(bytes(), bytes().size()));
    ASSERT_TRUE(whole.ok);
    const auto marked = std::count_if(whole.values.begin(), whole.values.end(),
                                      [](const Str& v) { return v.find(U"|@") != Str::npos; });
    EXPECT_GT(marked, 1000);
    expectSameInPieces(linesBeforeXyz, whole);
    EXPECT_TRUE(outcomeOf(linesBeforeXyz, chunked(5)) == whole) << "irregular reads";
}

TEST_F(PieceSizes, BacktrackingOverALongLiteralGivesTheSameResults) {
    const Outcome whole = outcomeOf(afterLongLiteral, Input::fromBytes(bytes(), bytes().size()));
    ASSERT_TRUE(whole.ok);
    const auto count = [&whole](auto pred) { return std::count_if(whole.values.begin(), whole.values.end(), pred); };
    EXPECT_GT(count([](const Str& v) { return !v.empty() && v[0] == U'>'; }), 1000);
    EXPECT_GT(count([](const Str& v) { return !v.empty() && v[0] == U'A' && v.find(U'~') != Str::npos; }), 1000);
    expectSameInPieces(afterLongLiteral, whole);
}

TEST_F(PieceSizes, ErrorsAreTheSame) {
    const std::string& b = bytes();
    const std::size_t mark = b.find("\n#?\n") + 1;
    const auto lineOfMark = std::count(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(mark), '\n') + 1;
    const Outcome whole = outcomeOf(toTheMark, Input::fromBytes(b, b.size()));
    EXPECT_EQ(whole.error, "(" + std::to_string(lineOfMark) + ",1) Exp:\"#!\" Sys:\"?\"");
    expectSameInPieces(toTheMark, whole, {1, 3, 64});
}

// ---------------------------------------------------------------------------

// Every character of the input, with the position after the last.
std::string allCharacters(const Input& in) {
    const auto r = parse::many(parse::satisfy([](char32_t) { return true; }))(startOf(in));
    std::string out;
    for (char32_t c : *r.value) out += std::to_string(static_cast<unsigned>(c)) + " ";
    return out + where(r.state.pos);
}

TEST(Input, CharactersSplitAcrossPiecesAreWhole) {
    const std::string text = "a\r\nb\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\r\r\n\rc";
    const std::string want = "97 10 98 233 8364 119070 13 10 13 99 (3,3)";
    for (std::size_t size : {1, 2, 3, 4, 5, 1000}) EXPECT_EQ(allCharacters(Input::fromBytes(text, size)), want) << size;
    EXPECT_EQ(allCharacters(Input::fromText(U"a\r\nb\u00e9")), "97 10 98 233 (2,3)");
    EXPECT_EQ(allCharacters(Input::fromBytes("")), "(1,1)");
}

TEST(Input, BoundaryCodePointsDecode) {
    struct Case {
        std::string bytes;
        char32_t c;
    };
    const Case cases[] = {
        {"\x7f", 0x7F},          {"\xc2\x80", 0x80},          {"\xdf\xbf", 0x7FF},
        {"\xe0\xa0\x80", 0x800}, {"\xed\x9f\xbf", 0xD7FF},    {"\xee\x80\x80", 0xE000},
        {"\xef\xbf\xbf", 0xFFFF}, {"\xf0\x90\x80\x80", 0x10000}, {"\xf4\x8f\xbf\xbf", 0x10FFFF},
    };
    for (const Case& c : cases) {
        for (std::size_t size : {1, 64}) {
            EXPECT_EQ(allCharacters(Input::fromBytes(c.bytes, size)), std::to_string(c.c) + " (1,2)") << static_cast<unsigned>(c.c);
        }
    }
}

TEST(Input, BadBytesRaiseOnlyWhenRead) {
    const std::string bad[] = {
        "\x80",             "\xbf",             "\xc0\x80",         "\xc1\xbf",         "\xe0\x80\x80",
        "\xe0\x9f\xbf",     "\xed\xa0\x80",     "\xed\xbf\xbf",     "\xf0\x80\x80\x80", "\xf0\x8f\xbf\xbf",
        "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff",             "\xc3",             "\xe2\x82",
        "\xf0\x9d\x84",     "\xc3" "A",            "\xe2\x82" "A",        "\xe2\x28\xa1",     "\xf0\x9d\x84\x41",
    };
    const auto ab = parse::string_(U"AB");
    const auto anyChar = parse::satisfy([](char32_t) { return true; });
    for (const std::string& broken : bad) {
        // A CR before them is undecodable too: whether it is half of a CR
        // LF pair depends on the character after it.
        for (const std::string& b : {broken, "\r" + broken})
        for (std::size_t size : {1, 2, 3, 64}) {
            // After the point where the parser stops: nothing happens.
            const auto r = parse::runPT(ab, Str(), Input::fromBytes("AB" + b + "\n", size));
            EXPECT_EQ(r.index(), 1u);
            const auto l = parse::runPT(parse::line, Str(), Input::fromBytes("AB\nC" + b, size));
            EXPECT_EQ(l.index(), 1u);
            // Where the parser reads: DecodeFailure.
            EXPECT_THROW(parse::runPT(parse::string_(U"ABC"), Str(), Input::fromBytes("AB" + b, size)),
                         DecodeFailure);
            EXPECT_THROW(parse::runPT(parse::many(anyChar), Str(), Input::fromBytes("xy" + b + "z", size)),
                         DecodeFailure);
            EXPECT_THROW(parse::runPT(parse::line, Str(), Input::fromBytes("abc" + b + "\n", size)), DecodeFailure);
            EXPECT_THROW(parse::runPT(parse::skipLine, Str(), Input::fromBytes(b + "\n", size)), DecodeFailure);
        }
    }
}

// The characters that the cursor reads, then "end", or "undecodable" where
// reading fails.
std::string charactersRead(const Input& in) {
    std::string out;
    try {
        parse::Cursor c = in.start();
        for (;;) {
            std::uint32_t width = 0;
            const char32_t ch = c.peek(width);
            if (ch == parse::kEndOfInput) return out + "end";
            out += std::to_string(static_cast<unsigned>(ch)) + " ";
            c.advance(width);
        }
    } catch (const DecodeFailure&) {
        return out + "undecodable";
    }
}

TEST(Input, ACrIsReadWithTheCharacterAfterIt) {
    struct Case {
        std::string bytes;
        std::string characters;
    };
    const Case cases[] = {
        // Bytes that cannot be decoded after a CR: the CR cannot be read.
        {"\r\xff", "undecodable"},
        {"A\r\xff", "65 undecodable"},
        {"\r\r\xff", "13 undecodable"},
        {"\n\r\xff", "10 undecodable"},
        {"\r\n\r\x80", "10 undecodable"},
        {"\r\xc0\x80", "undecodable"},
        {"\r\xe0\x80\x80", "undecodable"},
        {"\r\xed\xa0\x80", "undecodable"},
        {"\r\xf4\x90\x80\x80", "undecodable"},
        {"\r\xc3(", "undecodable"},
        // A sequence cut short by the end of the input.
        {"\r\xc3", "undecodable"},
        {"x\r\xf0\x9f\x98", "120 undecodable"},
        // Before any other character than LF, a CR stays a CR.
        {"\r", "13 end"},
        {"\r\r\n", "13 10 end"},
        {"\rA", "13 65 end"},
        {"\r\x7f", "13 127 end"},
        {"\r\xc3\xa9", "13 233 end"},
        {"\r\xf0\x9f\x98\x80\r", "13 128512 13 end"},
    };
    for (const Case& c : cases)
        for (std::size_t size = 1; size <= c.bytes.size(); ++size)
            EXPECT_EQ(charactersRead(Input::fromBytes(c.bytes, size)), c.characters)
                << ::testing::PrintToString(c.bytes) << " in pieces of " << size;
}

// A piece holds back, for the next one, only bytes that later bytes may
// make a character of, or tell what they are: a proper prefix of a
// well-formed UTF-8 sequence, and a CR before it or at the end. Bytes that
// nothing can complete stay in the piece, so that the reader reaches them
// without asking for more input, which may never come.
TEST(Input, APieceHoldsBackOnlyWhatLaterBytesMayComplete) {
    struct Case {
        std::string tail;
        std::size_t held;
    };
    const Case cases[] = {
        // Proper prefixes of well-formed sequences, at each lead byte's
        // bounds for the second byte.
        {"\xc2", 1}, {"\xdf", 1}, {"\xe0\xa0", 2}, {"\xe0\xbf", 2}, {"\xe1", 1}, {"\xec\x80", 2},
        {"\xed\x80", 2}, {"\xed\x9f", 2}, {"\xee\xbf", 2}, {"\xef", 1}, {"\xf0\x90", 2},
        {"\xf0\xbf\x80", 3}, {"\xf1\x80\xbf", 3}, {"\xf3", 1}, {"\xf4\x80", 2}, {"\xf4\x8f\xbf", 3},
        {"\xc3\xc3", 1}, {"\xff\xe2\x82", 2},
        // A CR, alone or before a prefix.
        {"\r", 1}, {"\r\r", 1}, {"\r\xc3", 2}, {"\r\xf0\x9f\x98", 4},
        // Whole characters.
        {"a", 0}, {"\xc3\xa9", 0}, {"\xe2\x82\xac", 0}, {"\xf0\x9f\x98\x80", 0}, {"\r\n", 0},
        // Bytes that begin no character, and prefixes that no byte can
        // complete: overlong forms, surrogates, values past U+10FFFF.
        {"\x80", 0}, {"\xbf\xbf", 0}, {"\x80\x80\x80", 0}, {"\xc0", 0}, {"\xc1", 0}, {"\xf5", 0},
        {"\xf8", 0}, {"\xfe", 0}, {"\xff", 0}, {"\xe0\x80", 0}, {"\xe0\x9f", 0}, {"\xed\xa0", 0},
        {"\xed\xbf", 0}, {"\xf0\x80", 0}, {"\xf0\x8f\xbf", 0}, {"\xf4\x90", 0}, {"\xf4\xbf\xbf", 0},
        {"\xc3(", 0}, {"\xe2\x82(", 0}, {"\r\xff", 0}, {"\r\xe0\x80", 0}, {"\xc3\xa9\x80", 0},
    };
    for (const Case& c : cases) {
        // One read hands out all the bytes; a second one, where a pipe
        // whose writer stays open would wait, fails.
        const std::string bytes = "ab" + c.tail;
        bool served = false;
        const Input in = Input::fromReader([&](char* buffer, std::size_t capacity) -> std::size_t {
            if (served) throw std::runtime_error("read on");
            served = true;
            return bytes.copy(buffer, capacity);
        });
        std::string piece;
        try {
            const parse::Cursor c0 = in.start();
            piece = std::string(c0.pieceData(), c0.pieceSize());
        } catch (const std::runtime_error&) {
            piece = "(read on)";
        }
        EXPECT_EQ(piece, bytes.substr(0, bytes.size() - c.held)) << ::testing::PrintToString(c.tail);
    }
}

TEST(Input, StartsOnlyOnce) {
    const Input in = Input::fromBytes("abc");
    [[maybe_unused]] const State s = startOf(in);
    EXPECT_ANY_THROW(in.start());
}

TEST(Input, ReadFailuresReachTheCaller) {
    int calls = 0;
    parse::ReadFn read = [&calls](char* buffer, std::size_t) -> std::size_t {
        if (++calls > 10) throw std::runtime_error("disk on fire");
        buffer[0] = 'a';
        return 1;
    };
    const Input in = Input::fromReader(std::move(read), 1);
    EXPECT_THROW(parse::runPT(parse::many(parse::char_(U'a')), Str(), in), std::runtime_error);
}

// A reader over `text` that hands out at most `step(call)` bytes a call.
parse::ReadFn shortReads(std::string text, std::size_t (*step)(int)) {
    auto at = std::make_shared<std::size_t>(0);
    auto calls = std::make_shared<int>(0);
    return [text = std::move(text), at, calls, step](char* buffer, std::size_t capacity) {
        const std::size_t n = std::min({capacity, step((*calls)++), text.size() - *at});
        text.copy(buffer, n, *at);
        *at += n;
        return n;
    };
}

TEST(Input, ShortReadsGiveTheSameValuesAndPositionsAsOneBigPiece) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " \xc3\xa9\r\n";
    const auto parser = parse::many(parse::line);
    const auto whole = parse::runPT(parser, Str(), Input::fromBytes(text));
    ASSERT_TRUE(std::holds_alternative<std::vector<Str>>(whole));
    for (const std::size_t piece : {1u, 5u, 4096u}) {
        const auto pieces = parse::runPT(
            parser, Str(), Input::fromReader(shortReads(text, [](int call) -> std::size_t { return 1 + call % 7; }), piece));
        ASSERT_TRUE(std::holds_alternative<std::vector<Str>>(pieces)) << piece;
        EXPECT_EQ(std::get<std::vector<Str>>(pieces), std::get<std::vector<Str>>(whole)) << piece;
    }
    // A parse error at the same place, with the same message.
    const auto bad = [](Input in) {
        return parse::runPT(parse::seq(parse::skipMany(parse::noneOf(U"9")), parse::char_(U'x')), Str(), std::move(in));
    };
    const auto a = bad(Input::fromBytes(text));
    const auto b = bad(Input::fromReader(shortReads(text, [](int) -> std::size_t { return 100; }), 64));
    ASSERT_TRUE(std::holds_alternative<parse::ParseError>(a));
    ASSERT_TRUE(std::holds_alternative<parse::ParseError>(b));
    EXPECT_EQ(parse::show(std::get<parse::ParseError>(a)), parse::show(std::get<parse::ParseError>(b)));
}

TEST(Input, AReadFailureStaysAndLeavesTheCursorWhereItWas) {
    auto calls = std::make_shared<int>(0);
    parse::ReadFn read = [calls](char* buffer, std::size_t) -> std::size_t {
        if (++*calls == 3) throw std::runtime_error("disk on fire");
        buffer[0] = 'a';  // and bytes again after the failure
        return 1;
    };
    const Input in = Input::fromReader(read, 1);
    parse::Cursor c = in.start();
    std::uint32_t width = 0;
    c.advance(1);
    EXPECT_THROW(c.advance(1), std::runtime_error);
    EXPECT_EQ(c.peek(width), U'a');  // still on the second character, not at an end
    EXPECT_THROW(c.advance(1), std::runtime_error);
}

// ---------------------------------------------------------------------------

TEST(Pieces, AreReleasedBehindTheLastState) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " \xc3\xa9\tend\r\n";
    // The state is carried forward and the old one dropped, as inside a
    // repetition: only the pieces of the current line stay.
    const Input in = Input::fromBytes(text, 7);
    {
        State s = startOf(in);
        std::size_t lines = 0, most = 0;
        for (;;) {
            Reply<parse::Unit> r = parse::skipLine(s);
            if (!r.ok) break;
            s = std::move(r.state);
            ++lines;
            most = std::max(most, in.livePieces());
        }
        EXPECT_EQ(lines, 20000u);
        EXPECT_LE(most, 6u);
    }
    EXPECT_EQ(in.livePieces(), 0u);
}

TEST(Pieces, AreReleasedWhileARepetitionRunsOverTheInput) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " \xc3\xa9\tend\r\n";
    for (std::size_t size : {7, 64}) {
        const Input in = Input::fromBytes(text, size);
        std::size_t most = 0;
        const auto probed = [&most, &in](const State& s) {
            Reply<parse::Unit> r = parse::skipLine(s);
            most = std::max(most, in.livePieces());
            return r;
        };
        const auto r = parse::runPT(parse::many(probed), Str(), in);
        ASSERT_EQ(r.index(), 1u);
        EXPECT_EQ(std::get<1>(r).size(), 20000u);
        EXPECT_LE(most, 6u) << "piece size " << size << " of " << text.size() << " bytes";
        EXPECT_EQ(in.livePieces(), 0u);
    }
}

TEST(Pieces, StayWhileAnEarlierStateCanReturnToThem) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "row " + std::to_string(i) + "\n";
    const Input in = Input::fromBytes(text, 3);
    {
        const State s0 = startOf(in);
        const auto lines = parse::many(parse::line);
        const auto first = lines(s0);
        ASSERT_TRUE(first.ok);
        EXPECT_GE(in.livePieces(), text.size() / 3);
        const auto again = lines(s0);
        EXPECT_EQ(*again.value, *first.value);
        EXPECT_EQ(where(again.state.pos), "(5001,1)");
    }
    EXPECT_EQ(in.livePieces(), 0u);
}

TEST(Pieces, NoneLeftAfterARunOrAFailure) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "some text\n";
    const Input whole = Input::fromBytes(text, 5);
    EXPECT_EQ(parse::runPT(parse::skipMany(parse::skipLine), Str(), whole).index(), 1u);
    EXPECT_EQ(whole.livePieces(), 0u);
    const Input failing = Input::fromBytes(text + "some", 5);
    EXPECT_EQ(parse::runPT(parse::many(parse::string_(U"some text\n")), Str(), failing).index(), 0u);
    EXPECT_EQ(failing.livePieces(), 0u);
    const Input undecodable = Input::fromBytes(text + "\xff\n", 5);
    EXPECT_THROW(parse::runPT(parse::skipMany(parse::skipLine), Str(), undecodable), DecodeFailure);
    EXPECT_EQ(undecodable.livePieces(), 0u);
}

TEST(Pieces, OnlyWhatTheParserAsksForIsRead) {
    std::size_t read = 0;
    const Input in = Input::fromReader(
        [&read](char* buffer, std::size_t capacity) {
            std::fill(buffer, buffer + capacity, 'x');
            read += capacity;
            return capacity;
        },
        8);
    EXPECT_EQ(parse::runPT(parse::string_(U"xxxxxxxxxxxx"), Str(), in).index(), 1u);
    EXPECT_LE(read, 24u);
}

}  // namespace
