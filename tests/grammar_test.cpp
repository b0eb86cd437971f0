#include "../fuzz/checks.hpp"
#include "quorvel/parse/fast.hpp"
#include "quorvel/parse/grammar.hpp"
#include "quorvel/quorvel.hpp"
#include "quorvel/types/show.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using quorvel::Str;
namespace parse = quorvel::parse;
namespace types = quorvel::types;
namespace util = quorvel::util;

namespace {

std::string u8(const Str& s) { return util::toUtf8(s); }

// Compact textual forms of the values the parsers yield.
std::string form(const types::SectionName& n) { return u8(types::show(n)); }
std::string form(const types::Section& s) {
    return form(s.sectname()) + " " + u8(util::decimal(s.addr())) + " " + u8(util::decimal(s.sectsize())) +
           " " + u8(types::show(s.object()));
}
std::string form(const types::Symbol& s) { return u8(types::show(s)); }
std::string form(const Str& s) { return u8(util::quoted(s)); }
std::string form(const parse::Unit&) { return "()"; }
template <class List>
std::string formList(const List& xs) {
    std::string out = "[";
    for (std::size_t i = 0; i < xs.size(); ++i) out += (i ? "; " : "") + form(xs[i]);
    return out + "]";
}
template <class T>
std::string form(const std::vector<T>& xs) {
    return formList(xs);
}
std::string form(const types::SectionList& xs) { return formList(xs); }

// The value of p and where it left the input: the next character (quoted,
// or "end") and its line and column.
template <class P>
auto withNext(P p) {
    return [p](const parse::State& s) -> parse::Reply<Str> {
        auto r = p(s);
        if (!r.ok) return parse::Reply<Str>::failure(r.consumed, std::move(r.error));
        std::uint32_t w;
        const char32_t c = r.state.input.peek(w);
        const std::string next = c == parse::kEndOfInput ? "end" : form(Str(1, c));
        const std::string text = form(*r.value) + " | " + next + " at " +
                                 std::to_string(r.state.pos.sourceLine()) + ":" +
                                 std::to_string(r.state.pos.sourceColumn());
        return parse::Reply<Str>::success(r.consumed, util::fromUtf8(text), r.state, r.error);
    };
}

// The reader takes short cuts over plain lines that lie wholly in one piece
// of its input. Read in pieces of one byte it takes none of them, and must
// come to the same result: `read` is run both ways over the UTF-8 text.
template <class Read>
std::string bothWays(Read read, std::string_view text) {
    const std::string whole = read(parse::Input::fromBytes(std::string(text)));
    const std::string bytewise = read(parse::Input::fromBytes(std::string(text), 1));
    if (whole != bytewise) return "read whole:\n" + whole + "\nread byte by byte:\n" + bytewise;
    return whole;
}

// Runs p over the text: the rendered error, or the form of the value.
template <class P>
std::string run(const P& p, std::string_view text) {
    return bothWays(
        [&p](const parse::Input& input) -> std::string {
            auto r = parse::runPT(p, Str(), input);
            if (auto* e = std::get_if<parse::ParseError>(&r)) return u8(parse::show(*e));
            auto& v = std::get<1>(r);
            // withNext has already written its value out.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Str>) return u8(v);
            else return form(v);
        },
        text);
}

struct Case {
    std::string_view input;
    std::string_view expected;
};

// The repetition the map reader runs (fast paths where they are sure, the
// exact parser elsewhere), with the list it fills as its value.
template <class Into, class List>
struct Filled {
    Into into{nullptr};  // how the list is read; its own list is set here
    parse::Reply<List> operator()(const parse::State& s) const {
        List out;
        Into reading = into;
        reading.out = &out;
        parse::Reply<parse::Unit> r = reading(s);
        if (!r.ok) return parse::Reply<List>::failure(r.consumed, std::move(r.error));
        return parse::Reply<List>::success(r.consumed, std::move(out), std::move(r.state), std::move(r.error));
    }
};
using SectionsAsRead = Filled<parse::ParseSectionsInto, types::SectionList>;
using SymbolsAsRead = Filled<parse::ParseSymbolsInto, std::vector<types::Symbol>>;

// For inputs put together from the pieces of a map.
struct MapCase {
    std::string input;
    std::string expected;
};

// ---------------------------------------------------------------- names

TEST(SectionName, ValuesAndWhatFollows) {
    const Case cases[] = {
        {"COMMON   0x1", R"(Common | " " at 1:7)"},
        {"COMMONS", R"(Common | "S" at 1:7)"},
        {".text   0x1", R"(Text "" | " " at 1:7)"},
        {".text. 0x1", R"(Text "" | " " at 1:7)"},
        {".text.main   0x1", R"(Text "main" | " " at 1:11)"},
        {".text.main\n 0x1", R"(Text "main" | "\n" at 1:11)"},
        {".text..x 0x1", R"(Text ".x" | " " at 1:9)"},
        {".data.rel.ro   0x1", R"(Data "rel.ro" | " " at 1:13)"},
        {".rodata.str1.4   0x1", R"(Rodata "str1.4" | " " at 1:15)"},
        {".bss 0x1", R"(Bss "" | "0" at 1:6)"},
        {".textfoo 0x1", R"(Other "textfoo" "" | "0" at 1:10)"},
        {".text_1 0x1", R"(Other "text_1" "" | "0" at 1:9)"},
        {".TEXT 0x1", R"(Other "TEXT" "" | "0" at 1:7)"},
        {".dat 0x1", R"(Other "dat" "" | "0" at 1:6)"},
        {".gnu.linkonce.t.f   0x1", R"(Other "gnu" "linkonce.t.f" | " " at 1:18)"},
        {".gnu.linkonce.t.f\n", R"(Other "gnu" "linkonce.t.f" | "\n" at 1:18)"},
        {".text.foo-bar", R"(Text "foo" | "-" at 1:10)"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(withNext(parse::parseSectionName), c.input), c.expected) << c.input;
}

// The name's failures as the input-section line on line 40 reports them.
TEST(SectionName, FailuresOnAnInputSectionLine) {
    const auto onLine40 = parse::seq(parse::skipMany(parse::char_(U'\n')), parse::parseSection);
    const Case cases[] = {
        {" .$x 0x0 0x0 a.o\n",
         "(line 40, column 3):\nunexpected \"$\"\n"
         "expecting \"text\", \"data\", \"bss\", \"rodata\", letter or digit or \"_\""},
        {" .", "(line 40, column 3):\nunexpected end of input\n"
               "expecting \"text\", \"data\", \"bss\", \"rodata\", letter or digit or \"_\""},
        {" KEEP (*(.isr_vector))\n", "(line 40, column 2):\nunexpected \"K\"\nexpecting section name"},
        {"  .text 0x0 0x0 a.o\n", "(line 40, column 2):\nunexpected \" \"\nexpecting section name"},
        {" *(.text)\n", "(line 40, column 2):\nunexpected \"*\"\nexpecting section name"},
        {" CONSTRUCTORS\n", "(line 40, column 2):\nunexpected \"N\"\nexpecting \"COMMON\""},
        {" CO\n", "(line 40, column 2):\nunexpected \"\\n\"\nexpecting \"COMMON\""},
        {" CO", "(line 40, column 2):\nunexpected end of input\nexpecting \"COMMON\""},
        {" .text\n 0x0 0x0 a.o\n", "(line 40, column 7):\nunexpected \"\\n\"\nexpecting \".\" or \" \""},
        {" .text\t0x0 0x0 a.o\n", "(line 40, column 7):\nunexpected \"\\t\"\nexpecting \".\" or \" \""},
        {" .bss\n", "(line 40, column 6):\nunexpected \"\\n\"\nexpecting \".\" or \" \""},
        {" .text-x 0x0 0x0 a.o\n", "(line 40, column 7):\nunexpected \"-\"\nexpecting \".\" or \" \""},
        {" .text", "(line 40, column 7):\nunexpected end of input\nexpecting \".\" or \" \""},
        // Accepted names whose next character the line then rejects.
        {" COMMONS 0x0 0x0 a.o\n", "(line 40, column 8):\nunexpected \"S\"\nexpecting \"0\""},
        {" .text.foo-bar 0x0 0x0 a.o\n", "(line 40, column 11):\nunexpected \"-\"\nexpecting \"0\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(onLine40, std::string(39, '\n') + std::string(c.input)), c.expected) << c.input;
}

// ---------------------------------------------------------------- lines

TEST(TableLines, Rows) {
    // Row by row with the exact parser, and as the map reader reads them.
    const auto rows = withNext(parse::many(parse::parseSymbol));
    const auto rowsAsRead = withNext(SymbolsAsRead{});
    const Case cases[] = {
        // A long name stands alone; its size and file are on the next line.
        {"qirn_uart_rx_buffer\n                    0x40              uart.o\n\n",
         R"([Symbol {symname = "qirn_uart_rx_buffer", symsize = 64, file = "uart.o"}] | "\n" at 3:1)"},
        // Nothing after the size: the file is the next line with text.
        {"a 0x4\n\n   b.o  \n",
         R"([Symbol {symname = "a", symsize = 4, file = "b.o  "}] | end at 4:1)"},
        // Rows end at an empty line, at leading whitespace, at the end.
        {"a 0x1 x.o\nb 0xAbC y.o\n\nDiscarded",
         R"([Symbol {symname = "a", symsize = 1, file = "x.o"}; )"
         R"(Symbol {symname = "b", symsize = 2748, file = "y.o"}] | "\n" at 3:1)"},
        {"a 0x1 x.o\n b 0x2 y.o\n", R"([Symbol {symname = "a", symsize = 1, file = "x.o"}] | " " at 2:1)"},
        {"a 0x1 x.o\n", R"([Symbol {symname = "a", symsize = 1, file = "x.o"}] | end at 2:1)"},
        // A line feed and a carriage return make one line end.
        {"a 0x1 x.o\n\rb 0x2 y.o\n\r",
         R"([Symbol {symname = "a", symsize = 1, file = "x.o"}; )"
         R"(Symbol {symname = "b", symsize = 2, file = "y.o"}] | end at 3:2)"},
        {"", "[] | end at 1:1"},
        // The next row begins at column 2 after a line feed and a carriage
        // return.
        {"a 0x1 x.o\n\rb 4 y.o\n", "(line 2, column 4):\nunexpected \"4\"\nexpecting \"0\""},
        // Sizes of a machine word's top bit, of all its bits, and beyond it.
        {"a 0x8000000000000000 x.o\nb 0xffffffffffffffff y.o\nc 0x10000000000000001 z.o\n"
         "d 0x000000000000000000012 w.o\n\n",
         R"([Symbol {symname = "a", symsize = 9223372036854775808, file = "x.o"}; )"
         R"(Symbol {symname = "b", symsize = 18446744073709551615, file = "y.o"}; )"
         R"(Symbol {symname = "c", symsize = 18446744073709551617, file = "z.o"}; )"
         R"(Symbol {symname = "d", symsize = 18, file = "w.o"}] | "\n" at 5:1)"},
        // A size in decimal or with a capital X, a missing size.
        {"a 4 x.o\n", "(line 1, column 3):\nunexpected \"4\"\nexpecting \"0\""},
        {"a 0X4 x.o\n", "(line 1, column 4):\nunexpected \"X\"\nexpecting \"x\""},
        {"a 0x x.o\n", "(line 1, column 5):\nunexpected \" \"\nexpecting hexadecimal digit"},
        {"a   ", "(line 1, column 5):\nunexpected end of input\nexpecting \"0\""},
        // The line after the last row is read as a row when it begins with a
        // letter.
        {"a 0x1 x.o\nDiscarded input sections\n",
         "(line 2, column 11):\nunexpected \"i\"\nexpecting \"0\""},
        // The last row has no line end.
        {"a 0x1 x.o", "(line 1, column 10):\nunexpected end of input\nexpecting end of line"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(rows, c.input), c.expected) << c.input;
        EXPECT_EQ(run(rowsAsRead, c.input), c.expected) << c.input;
    }
}

// Input sections each with an object path of its own, and their forms.
MapCase sectionsWithPaths(int n) {
    MapCase c;
    c.expected = "[";
    for (int i = 0; i < n; ++i) {
        const std::string path = "obj/" + std::string(i % 5, 'd') + "/file" + std::to_string(i) + ".o";
        c.input += " .text.f 0x0 0x4 " + path + "\n";
        c.expected += (i ? "; " : "") + std::string(R"(Text "f" 0 4 Object ")") + path + "\"";
    }
    c.expected += "] | end at " + std::to_string(n + 1) + ":1";
    return c;
}

TEST(SectionLines, InputSectionLists) {
    const MapCase manyPaths = sectionsWithPaths(600);
    // Line by line with the exact parser, and as the map reader reads them.
    const auto list = withNext(parse::many(parse::parseSection));
    const auto listAsRead = withNext(SectionsAsRead{});
    const Case cases[] = {
        // The name alone on its line.
        {" .text.uart_putc\n                0x08000040       0x14 drivers/uart.o\n",
         R"([Text "uart_putc" 134217792 20 Object "drivers/uart.o"] | end at 3:1)"},
        // Nothing after the size: the next line with text is the path.
        {" .text 0x0 0x4\n                0x00000010                main\n",
         R"([Text "" 0 4 Object "0x00000010                main"] | end at 3:1)"},
        // Trailing spaces and a library member stay in the path.
        {" .data 0x0 0x2 lib/libu.a(crc16.o)  \nX",
         R"([Data "" 0 2 Object "lib/libu.a(crc16.o)  "] | "X" at 2:1)"},
        // Address, fill, star and relaxed-size lines in any order, with empty
        // lines before address lines; the list goes on after them.
        {" .text 0x0 0x10 a.o\n"
         "                0x0                main\n"
         "\n\n"
         "                0x4                other\n"
         " *fill*         0x10        0x4 \n"
         " *(.text.*)\n"
         "                0x20       0x30 (size before relaxing)\n"
         " *fill*         0x10        0x4 \n"
         "                0x20\n"
         "                   (size before relaxing)\n"
         " COMMON 0x20 0x8 b.o\n"
         "                0x20                buf\n"
         "\n"
         " .text.y 0x28 0x4 c.o\n",
         R"([Text "" 0 16 Object "a.o"; Common 32 8 Object "b.o"] | "\n" at 14:1)"},
        // A no-break space is whitespace too; line ends of a lone CR.
        {" .text.x\xc2\xa0 0x0 0x4 a.o\n", R"([Text "x" 0 4 Object "a.o"] | end at 2:1)"},
        {" .text 0x0 0x4 a.o\r .data 0x4 0x4 b.o\r\rX",
         R"([Text "" 0 4 Object "a.o"; Data "" 4 4 Object "b.o"] | "\r" at 1:39)"},
        // A line feed and a carriage return: the next line begins at column 2.
        {" .text 0x0 0x4 a.o\n\r .$x 0x0 0x4 b.o\n",
         "(line 2, column 4):\nunexpected \"$\"\n"
         "expecting \"text\", \"data\", \"bss\", \"rodata\", letter or digit or \"_\""},
        // Addresses and sizes of a machine word's top bit, of all its bits,
        // and beyond it.
        {" .text 0x8000000000000000 0xffffffffffffffff a.o\n"
         " .bss 0x10000000000000001 0x10000000000000000 b.o\n",
         R"([Text "" 9223372036854775808 18446744073709551615 Object "a.o"; )"
         R"(Bss "" 18446744073709551617 18446744073709551616 Object "b.o"] | end at 3:1)"},
        // Hundreds of object paths, more than the reader keeps at hand: each
        // section keeps its own.
        {manyPaths.input, manyPaths.expected},
        // A tab-started line is no input-section line.
        {" .text 0x0 0x4 a.o\n\t.text 0x4 0x4 b.o\n", R"([Text "" 0 4 Object "a.o"] | "\t" at 2:1)"},
        {"\t.text 0x4 0x4 b.o\n", R"([] | "\t" at 1:1)"},
        // A line with a space and no name, and a broken star line.
        {" .text 0x0 0x4 a.o\n *fill\n", "(line 2, column 2):\nunexpected \"*\"\nexpecting section name"},
        {" .text 0x0 0x4 a.o\n *[.text]\n", "(line 2, column 2):\nunexpected \"*\"\nexpecting section name"},
        // The last line has no line end.
        {" .text 0x0 0x4 a.o", "(line 1, column 19):\nunexpected end of input\nexpecting end of line"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(list, c.input), c.expected) << c.input;
        EXPECT_EQ(run(listAsRead, c.input), c.expected) << c.input;
    }
}

// A reading keeps the sections its filter passes, read by the fast paths or
// the exact parser, and one cache of object paths serves readings with
// other filters.
bool onlyText(types::SectionName::Tag tag) { return tag == types::SectionName::Tag::Text; }
bool underSrc(types::TextView path) { return path.str().rfind(U"src/", 0) == 0; }

TEST(SectionLines, AFilterKeepsWhatItPasses) {
    // A path longer than the cache keeps at hand is read all the same.
    const std::string longPath = "src/" + std::string(parse::fast::PathCache::kLongest, 'x') + ".o";
    const std::string text =
        " .text 0x0 0x4 src/a.o\n"
        " .data 0x4 0x4 src/a.o\n"
        " .text.x 0x8 0x4 lib/b.o\n"
        "                0x8                x\n"
        " COMMON 0xc 0x4 src/a.o\n"
        " .text.y 0x10 0x4 src/a.o\n"
        " .text.z 0x14 0x4 " + longPath + "\n";
    const std::string a0 = R"(Text "" 0 4 Object "src/a.o")", a4 = R"(Data "" 4 4 Object "src/a.o")",
                      b8 = R"(Text "x" 8 4 Object "lib/b.o")", c12 = R"(Common 12 4 Object "src/a.o")",
                      y16 = R"(Text "y" 16 4 Object "src/a.o")", z20 = R"(Text "z" 20 4 Object ")" + longPath + "\"";
    const std::string end = " | end at 8:1";
    struct FilterCase {
        parse::SectionFilter filter;
        std::string kept;
    };
    const FilterCase cases[] = {
        {{}, "[" + a0 + "; " + a4 + "; " + b8 + "; " + c12 + "; " + y16 + "; " + z20 + "]" + end},
        {{&onlyText, nullptr}, "[" + a0 + "; " + b8 + "; " + y16 + "; " + z20 + "]" + end},
        {{nullptr, &underSrc}, "[" + a0 + "; " + a4 + "; " + c12 + "; " + y16 + "; " + z20 + "]" + end},
        {{&onlyText, &underSrc}, "[" + a0 + "; " + y16 + "; " + z20 + "]" + end},
        {quorvel::kCountedSections, "[]" + end},
    };
    // One cache for all the readings, as one reading shares it.
    parse::fast::PathCache paths;
    for (const FilterCase& c : cases) {
        EXPECT_EQ(run(withNext(SectionsAsRead{{nullptr, &paths, c.filter}}), text), c.kept);
    }
}

TEST(SectionLines, PrimaryHeaders) {
    // A header, then the input sections placed in it.
    const auto text = withNext(parse::seq(parse::parsePrimarySection(U"text"), parse::many(parse::parseSection)));
    const Case cases[] = {
        {".text           0x08000040      0x508\n *(.text)\n *(.text*)\n .text 0x08000040 0xfc m.o\n\n",
         R"([Text "" 134217792 252 Object "m.o"] | "\n" at 5:1)"},
        {".text 0x2 0x4 load address 0x08000514\n\n", R"([] | "\n" at 2:1)"},
        {".text\n                0x0      0x4\n\n", R"([] | "\n" at 3:1)"},
        {".text0x0 0x4\nX", R"([] | "X" at 2:1)"},
        {".textfoo 0x0 0x4\n", "(line 1, column 6):\nunexpected \"f\"\nexpecting \"0\""},
        {".tex 0x0 0x4\n", "(line 1, column 1):\nunexpected \" \"\nexpecting \".text\""},
        // An address line right after the header is read as an input section.
        {".text 0x0 0x10\n                0x0                main\n",
         "(line 2, column 2):\nunexpected \" \"\nexpecting section name"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(text, c.input), c.expected) << c.input;
    EXPECT_EQ(run(parse::parsePrimarySection(U"rodata"), ".rodata 0x08000548 0x9c\n"),
              R"(Primary "rodata" 134219080 156 Object "")");
    // A name of the caller's own: the error keeps its literal after the
    // parser and the name are gone.
    const auto other = [] {
        Str name = U"noinit";
        return parse::runPT(parse::parsePrimarySection(name), Str(), parse::Input::fromBytes(".noini 0x0 0x4\n"));
    }();
    ASSERT_TRUE(std::holds_alternative<parse::ParseError>(other));
    EXPECT_EQ(util::toUtf8(parse::show(std::get<parse::ParseError>(other))),
              "(line 1, column 1):\nunexpected \" \"\nexpecting \".noinit\"");
}

TEST(SectionLines, StarLines) {
    const auto starOrLine = parse::parserPlus(parse::try_(parse::parseStarSection), parse::line);
    // Without a closing parenthesis on its line the star line goes on to the
    // next one; without one anywhere it is undone.
    EXPECT_EQ(run(withNext(starOrLine), " *(.text\n   .text.*) tail\nnext"), R"(") tail" | "n" at 3:1)");
    EXPECT_EQ(run(withNext(starOrLine), " *(.text\n .x\n"), R"(" *(.text" | " " at 2:1)");
}

TEST(StructureLines, HeadingsAndLoadLines) {
    const Case load[] = {
        {"LOAD obj/main.o\nLOAD x", R"(" obj/main.o" | "L" at 2:1)"},
        {"LOX\n", "(line 1, column 1):\nunexpected \"X\"\nexpecting \"LOAD\""},
    };
    for (const auto& c : load) EXPECT_EQ(run(withNext(parse::parseLoadLine), c.input), c.expected) << c.input;
    const Case tableHeading[] = {
        {"Allocating common symbols\nCommon symbol\tsize file\n\n  buf 0x4 a.o\n", R"(() | "b" at 4:3)"},
        {"Allocating\nCommon symbol\n  size\n\n  file\nbuf", R"(() | "b" at 6:1)"},
        {"Allocating\nCommon", "(line 2, column 1):\nunexpected end of input\nexpecting \"Common symbol\""},
        {"Allocating\n\rCommon", "(line 2, column 2):\nunexpected end of input\nexpecting \"Common symbol\""},
    };
    for (const auto& c : tableHeading)
        EXPECT_EQ(run(withNext(parse::parseSymbolTableHeader), c.input), c.expected) << c.input;
    const Case discardedHeading[] = {
        {"Memory\nDiscarded input sections  \n .x 0x0 0x1 a.o\n\n", R"(" .x 0x0 0x1 a.o" | "\n" at 4:1)"},
        {"Memory\nDiscarding\n", "(line 2, column 1):\nunexpected \"i\"\nexpecting \"Discarded input sections\""},
    };
    for (const auto& c : discardedHeading)
        EXPECT_EQ(run(withNext(parse::parseDiscardedInputHeader), c.input), c.expected) << c.input;
}

// ---------------------------------------------------------------- structure

// A small map in GNU ld's layout, piece by piece.
const std::string kHeading = "Archive member included because of file (symbol)\n";
const std::string kArchive = "\nlib/libu.a(crc16.o)           main.o (crc16_ccitt)\n\nAllocating common symbols\n";
const std::string kTable =
    "Common symbol       size              file\n\n"
    "buf                 0x40              uart.o\n\n";
const std::string kDiscarded =
    "Discarded input sections\n\n"
    " .comment       0x00000000       0x27 main.o\n\n";
const std::string kMemory =
    "Memory Configuration\n\n"
    "Name             Origin             Length             Attributes\n"
    "FLASH            0x08000000         0x00010000         xr\n\n"
    "Linker script and memory map\n\n";
const std::string kLoads =
    "LOAD main.o\nLOAD uart.o\n"
    "                0x20005000                _estack = 0x20005000\n\n";
const std::string kText =
    ".text           0x08000000       0x10\n *(.text)\n"
    " .text          0x08000000        0xc main.o\n"
    "                0x08000000                main\n"
    " .text.f        0x0800000c        0x4 uart.o\n\n";
const std::string kRodata =
    ".rodata         0x08000010        0x4\n"
    " .rodata        0x08000010        0x4 main.o\n\n";
const std::string kData =
    ".data           0x20000000        0x4 load address 0x08000014\n"
    " .data          0x20000000        0x4 main.o\n\n";
const std::string kBssHeader = ".bss            0x20000004       0x40\n *(.bss)\n *(COMMON)\n";
const std::string kBssInputs =
    " COMMON         0x20000004       0x40 uart.o\n"
    "                0x20000004                buf\n";

const std::string kFront = kHeading + kArchive + kTable + kDiscarded + kMemory + kLoads;
const std::string kMap = kFront + kText + kRodata + kData + kBssHeader + kBssInputs;

// The map in full, or the rendered error.
std::string readFull(const parse::Input& input) {
    auto r = quorvel::quorvelize(input);
    if (auto* e = std::get_if<parse::ParseError>(&r)) return u8(parse::show(*e));
    return u8(types::show(std::get<types::LinkMapFile>(r)));
}

// The counts of symbols and discarded sections and the names of the
// sections, or the rendered error.
std::string readMap(const std::string& text) {
    const std::string checked = bothWays(readFull, text);
    auto r = quorvel::quorvelize(parse::Input::fromBytes(text));
    if (std::holds_alternative<parse::ParseError>(r)) return checked;
    const auto& m = std::get<types::LinkMapFile>(r);
    if (checked != u8(types::show(m))) return checked;
    std::string out = std::to_string(m.commonsyms().size()) + " " + std::to_string(m.discarded().size()) + " [";
    for (std::size_t i = 0; i < m.sections().size(); ++i)
        out += (i ? ", " : "") + form(m.sections()[i].sectname());
    return out + "]";
}

// The error of a search that reached the end of the text: the line after
// the last line end, column 1.
std::string atEnd(const std::string& text, std::string_view wanted) {
    const auto lines = std::count(text.begin(), text.end(), '\n');
    return "(line " + std::to_string(lines + 1) + ", column 1):\nunexpected end of input\nexpecting " +
           std::string(wanted);
}

std::string withCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const std::string kAll =
    R"(1 1 [Primary "text", Primary "rodata", Primary "data", Primary "bss", )"
    R"(Text "", Text "f", Rodata "", Data "", Common])";

TEST(MapStructure, ReadsTheFiveParts) {
    EXPECT_EQ(readMap(kMap), kAll);
    // The eight sections in order, with what each holds.
    auto r = quorvel::quorvelize(parse::Input::fromBytes(kMap));
    ASSERT_TRUE(std::holds_alternative<types::LinkMapFile>(r)) << u8(parse::show(std::get<0>(r)));
    const auto& m = std::get<types::LinkMapFile>(r);
    EXPECT_EQ(form(m.commonsyms()), R"([Symbol {symname = "buf", symsize = 64, file = "uart.o"}])");
    EXPECT_EQ(form(m.discarded()), R"([Other "comment" "" 0 39 Object "main.o"])");
    EXPECT_EQ(form(m.sections()),
              R"([Primary "text" 134217728 16 Object ""; Primary "rodata" 134217744 4 Object ""; )"
              R"(Primary "data" 536870912 4 Object ""; Primary "bss" 536870916 64 Object ""; )"
              R"(Text "" 134217728 12 Object "main.o"; Text "f" 134217740 4 Object "uart.o"; )"
              R"(Rodata "" 134217744 4 Object "main.o"; Data "" 536870912 4 Object "main.o"; )"
              R"(Common 536870916 64 Object "uart.o"])");
}

TEST(MapStructure, WhatIsSkippedOrTolerated) {
    const std::string before = kHeading + kArchive + kTable + kDiscarded + kMemory;
    const std::string rest = kText + kRodata + kData + kBssHeader + kBssInputs;
    const MapCase cases[] = {
        // Anything after the .bss input sections, even a line without a line end.
        {kMap + "X unreadable\n .bad\n.text 0x0 0x4\nno line end", kAll},
        {kMap + "\n .text 0x0", kAll},
        // The text ends right after the .bss header line.
        {kFront + kText + kRodata + kData + ".bss 0x20000004 0x40\n",
         R"(1 1 [Primary "text", Primary "rodata", Primary "data", Primary "bss", Text "", Text "f", Rodata "", Data ""])"},
        // Line ends written as CR LF.
        {withCrLf(kMap), kAll},
        // The table heading right after the first heading, on line 1.
        {"Archive member included because of file (symbol)Common symbol size file\nbuf 0x40 uart.o\n\n" + kDiscarded +
             kMemory + kLoads + rest,
         kAll},
        // The line after the LOAD run loses its first character; a header
        // in the rest of that line is found.
        {before + "LOAD a.o\nX" + rest, kAll},
        // A lower-case drive letter in the archive list.
        {kHeading + "\nc:/lib/libu.a(crc16.o)  main.o (crc16_ccitt)\n" + kTable + kDiscarded + kMemory + kLoads + rest,
         kAll},
        // The line after the discarded heading is taken whatever it holds.
        {kHeading + kArchive + kTable + "Discarded input sections\n .x 0x0 0x1 a.o\n\n" + kMemory + kLoads + rest,
         R"(1 0 [Primary "text", Primary "rodata", Primary "data", Primary "bss", )"
         R"(Text "", Text "f", Rodata "", Data "", Common])"},
        // A LOAD run broken by an "L" line is passed over for a later run.
        {before + "LOAD a.o\nLOAD b.o\nLIBS\nLOAD c.o\n\n" + rest, kAll},
        // Output sections before .text and between the four are skipped.
        {kFront + ".isr_vector 0x0 0x40\n .isr_vector 0x0 0x40 s.o\n\n" + kText + ".ARM.exidx\n *(.ARM.exidx*)\n\n" +
             kRodata + ".rel.dyn 0x0 0x0\n .rel.iplt 0x0 0x0 m.o\n\n" + kData + kBssHeader + kBssInputs,
         kAll},
    };
    for (const auto& c : cases) EXPECT_EQ(readMap(c.input), c.expected) << c.input;
}

TEST(MapStructure, Failures) {
    const std::string table = kHeading + kArchive + kTable;
    const std::string discarded = table + kDiscarded + kMemory;
    const std::string rest = kText + kRodata + kData + kBssHeader + kBssInputs;
    const std::string kWrongHeading =
        "(line 1, column 1):\nunexpected end of input\nexpecting \"Archive member included because of file (symbol)\"";
    const MapCase cases[] = {
        {"", kWrongHeading},
        {"Archive", kWrongHeading},
        {"\n" + kMap, "(line 1, column 1):\nunexpected \"\\n\"\n"
                      "expecting \"Archive member included because of file (symbol)\""},
        {"Archive member included to satisfy reference by file (symbol)\n",
         "(line 1, column 1):\nunexpected \"t\"\nexpecting \"Archive member included because of file (symbol)\""},
        {"Archive member included because of file (symbol)",
         "(line 1, column 49):\nunexpected end of input\nexpecting \"Common symbol\" or end of line"},
        {kHeading + "\nC:/lib/libu.a(crc16.o)  main.o (crc16_ccitt)\n" + kTable,
         "(line 3, column 1):\nunexpected \":\"\nexpecting \"Common symbol\""},
        {kHeading + "Common symbol       Size              file\n",
         "(line 2, column 21):\nunexpected \"S\"\nexpecting \"size\""},
        {kHeading + "Common symbol size\nbuf 0x40 uart.o\n", "(line 3, column 1):\nunexpected \"b\"\nexpecting \"file\""},
        // The rows end at an empty line; without it the heading is a row.
        {kHeading + "Common symbol       size              file\n\nbuf 0x40 uart.o\nDiscarded input sections\n",
         "(line 5, column 11):\nunexpected \"i\"\nexpecting \"0\""},
        {kHeading + "Memory\nCommon symbol size file\nbuf 0x4 a.o\n\nDelay\n",
         "(line 6, column 1):\nunexpected \"e\"\nexpecting \"Discarded input sections\""},
        // A search that reaches the end of the text.
        {table, atEnd(table, "\"Discarded input sections\" or end of line")},
        {table + "Discarded input sections\n", atEnd(table + "Discarded input sections\n", "end of line")},
        {discarded, atEnd(discarded, "\"LOAD\" or end of line")},
        {discarded + "LOAD a.o\nLOAD b.o\nLIBS\n\n" + rest,
         atEnd(discarded + "LOAD a.o\nLOAD b.o\nLIBS\n\n" + rest, "\"LOAD\" or end of line")},
        {discarded + "LOAD a.o\n   0x0 x = 1\n", atEnd(discarded + "LOAD a.o\n   0x0 x = 1\n", "end of line")},
        {kFront, atEnd(kFront, "\".text\" or end of line")},
        // A .text header right after the LOAD run, or after indented lines
        // only, is missed.
        {discarded + "LOAD a.o\n" + rest, atEnd(discarded + "LOAD a.o\n" + rest, "\".text\" or end of line")},
        {discarded + "LOAD a.o\n   0x0 x = 1\n" + rest,
         atEnd(discarded + "LOAD a.o\n   0x0 x = 1\n" + rest, "\".text\" or end of line")},
        {kFront + kText + kRodata + kData, atEnd(kFront + kText + kRodata + kData, "\".bss\" or end of line")},
        {kFront + kText + kData + kRodata + kBssHeader + kBssInputs,
         atEnd(kFront + kText + kData + kRodata + kBssHeader + kBssInputs, "\".data\" or end of line")},
        // The last line has no line end while a search is still looking.
        {kHeading + "\nxyz", "(line 3, column 4):\nunexpected end of input\nexpecting end of line"},
        {kFront + ".text 0x0", "(line 25, column 10):\nunexpected end of input\nexpecting end of line"},
    };
    for (const auto& c : cases) EXPECT_EQ(readMap(c.input), c.expected) << c.input;
}

// ---------------------------------------------------------------- real maps

using quorvel::testing::dataFile;

types::LinkMapFile readDataMap(const std::string& name) {
    const std::string text = dataFile(name);
    const std::string whole = readFull(parse::Input::fromBytes(text));
    EXPECT_EQ(readFull(parse::Input::fromBytes(text, 1)), whole) << name << " read byte by byte";
    auto r = quorvel::quorvelize(parse::Input::fromBytes(text));
    if (auto* e = std::get_if<parse::ParseError>(&r)) {
        ADD_FAILURE() << name << ": " << u8(parse::show(*e));
        return types::LinkMapFile({}, {}, {});
    }
    auto& map = std::get<types::LinkMapFile>(r);
    // The reading the program runs keeps the output sections and the
    // counted input sections, no more, and gives the same report.
    auto lean = quorvel::quorvelize(parse::Input::fromBytes(text), quorvel::Keep::Counted);
    if (auto* l = std::get_if<types::LinkMapFile>(&lean)) {
        EXPECT_TRUE(l->commonsyms().empty() && l->discarded().empty()) << name;
        EXPECT_EQ(u8(types::show(*l)), u8(types::show(quorvel::fuzz::countedPart(map)))) << name;
        const quorvel::ReportOptions all(true, true, true, true, true);
        EXPECT_EQ(u8(quorvel::report::report(*l, all)), u8(quorvel::report::report(map, all))) << name;
    } else {
        ADD_FAILURE() << name << " fails when it keeps only the counted sections";
    }
    return std::move(map);
}

TEST(RealMaps, O0) {
    const auto m = readDataMap("firmware-o0.map");
    EXPECT_EQ(m.commonsyms().size(), 7u);
    EXPECT_EQ(m.discarded().size(), 6u);
    ASSERT_EQ(m.sections().size(), 4u + 6 + 5 + 6 + 12);
    const std::vector<types::Section> primaries(m.sections().begin(), m.sections().begin() + 4);
    EXPECT_EQ(form(primaries), R"([Primary "text" 134217792 1288 Object ""; Primary "rodata" 134219080 156 Object ""; )"
                               R"(Primary "data" 536870912 20 Object ""; Primary "bss" 536870932 156 Object ""])");
    EXPECT_EQ(form(m.commonsyms()[0]),
              R"(Symbol {symname = "qirn_uart_rx_overflow_count", symsize = 4, )"
              R"(file = "src/targets/uc3/bsp/qirn/drivers/uart.o"})");
    EXPECT_EQ(form(m.sections()[4]), R"(Text "" 134217792 252 Object "src/targets/uc3/bsp/qirn/main.o")");
    EXPECT_EQ(form(m.sections().back()), R"~(Common 536871084 4 Object "lib/libqirnutil.a(crc16.o)")~");
}

TEST(RealMaps, O2WithGarbageCollection) {
    const auto m = readDataMap("firmware-o2-gc.map");
    EXPECT_EQ(m.commonsyms().size(), 7u);
    ASSERT_EQ(m.discarded().size(), 25u);
    ASSERT_EQ(m.sections().size(), 4u + 13 + 4 + 4 + 12);
    const std::vector<types::Section> primaries(m.sections().begin(), m.sections().begin() + 4);
    EXPECT_EQ(form(primaries), R"([Primary "text" 134217792 840 Object ""; Primary "rodata" 134218632 108 Object ""; )"
                               R"(Primary "data" 536870912 16 Object ""; Primary "bss" 536870928 152 Object ""])");
    // Names wrapped onto their own line.
    EXPECT_EQ(form(m.discarded()[3]), R"(Rodata "GPIO_OUT" 0 4 Object "src/targets/uc3/bsp/qirn/main.o")");
    EXPECT_EQ(form(m.sections()[5]), R"(Text "startup.main" 134217808 188 Object "src/targets/uc3/bsp/qirn/main.o")");
    EXPECT_EQ(form(m.sections()[4 + 13 + 4 + 4 + 6]),
              R"(Common 536870992 4 Object "src/targets/uc3/bsp/qirn/main.o")");
}

TEST(RealMaps, CurrentLdHeadingIsRejected) {
    for (const char* name : {"firmware-o0.ld.map", "firmware-o2-gc.ld.map"})
        EXPECT_EQ(readMap(dataFile(name)),
                  "(line 1, column 1):\nunexpected \"t\"\nexpecting \"Archive member included because of file (symbol)\"")
            << name;
}

// ---------------------------------------------------------------- reading

// The reader stops at the first character of the line after the .bss input
// sections: bytes after it are never decoded.
TEST(MapReading, StopsAtTheLineAfterTheBssInputSections) {
    EXPECT_EQ(readMap(kMap + "X\xff\xfe\n\xc0\n"), kAll);
    EXPECT_THROW(readMap(kMap + "\xff\n"), parse::DecodeFailure);

    // Served one byte per piece, nothing after that first character is
    // asked for.
    const std::string text = kMap + "X";
    std::size_t served = 0;
    auto read = [&](char* buffer, std::size_t capacity) -> std::size_t {
        if (served == text.size()) throw std::runtime_error("read past the first character");
        const std::size_t n = std::min(capacity, text.size() - served);
        text.copy(buffer, n, served);
        served += n;
        return n;
    };
    auto r = quorvel::quorvelize(parse::Input::fromReader(read, 1));
    ASSERT_TRUE(std::holds_alternative<types::LinkMapFile>(r));
    EXPECT_EQ(std::get<types::LinkMapFile>(r).sections().size(), 9u);
}

// A CR is read together with the character after it, which tells whether
// it is half of a CR LF pair: before bytes that cannot be decoded it cannot
// be read either, also where the reader takes short cuts over the bytes of
// a line. The same text with a character there is read alike both ways.
TEST(MapReading, ACrBeforeUndecodableBytesFailsWhereverItIsRead) {
    const std::string tableRow = "buf                 0x40              uart.o\n";
    // Texts around the place of the bytes after the CR.
    const std::pair<std::string, std::string> cases[] = {
        // The .bss header line, whose end leaves the input sections empty.
        {kFront + kText + kRodata + kData + ".bss            0x20000004       0x40\r\r", "\n *(.bss)\n"},
        // Lines after the last input section: an address, a star or fill
        // line, and the line where the reader stops.
        {kMap + "                0\r", "\n"},
        {kMap + "                0x\r", "\n"},
        {kMap + " *\r", "(.bss)\n"},
        {kMap + " *fill\r", "*\n"},
        {kMap + "\r", "\n"},
        {kMap + "                0x20000008                x\n\r", "\n"},
        // Inside an input-section line and a row of the symbol table.
        {kFront + kText + kRodata + kData + kBssHeader + " COMMON \r", "0x20000004       0x40 uart.o\n"},
        {kFront + kText + kRodata + kData + kBssHeader + " .bss.x\r", " 0x20000004       0x40 uart.o\n"},
        {kMap.substr(0, kMap.find(tableRow)) + "buf\r", kMap.substr(kMap.find(tableRow) + 3)},
    };
    ASSERT_NE(kMap.find(tableRow), std::string::npos);
    const auto readOrFailure = [](const parse::Input& input) -> std::string {
        try {
            return readFull(input);
        } catch (const parse::DecodeFailure&) {
            return "undecodable";
        }
    };
    for (const auto& [before, after] : cases) {
        EXPECT_EQ(bothWays(readOrFailure, before + "\xff" + after), "undecodable") << before;
        const std::string valid = bothWays(readOrFailure, before + "\xc3\xa9" + after);
        EXPECT_TRUE(valid != "undecodable" && !valid.starts_with("read whole:")) << before << "\n" << valid;
    }
}

// Plain lines and lines with a character beyond ASCII, which the reader
// takes on different ways.
TEST(MapReading, SkipsManyLinesInFlatStack) {
    std::string archive, junk;
    for (int i = 0; i < 150000; ++i) archive += "lib/libc.a(m.o)  a.o (f)\nlib/libc.a(\xc3\xa9.o)  a.o (f)\n";
    for (int i = 0; i < 50000; ++i) junk += "x\n\xc3\xa9\n";
    const std::string text = kHeading + archive + kTable + kDiscarded + kMemory + kLoads + junk + kText + kRodata +
                             kData + kBssHeader + kBssInputs;
    EXPECT_EQ(readFull(parse::Input::fromBytes(text)), readFull(parse::Input::fromBytes(kMap)));
}

}  // namespace
