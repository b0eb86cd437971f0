#include "quorvel/types/dump.hpp"
#include "quorvel/types/records.hpp"
#include "quorvel/types/show.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

using quorvel::Integer;
using quorvel::Str;
using quorvel::StrView;
namespace types = quorvel::types;
using types::LinkMapFile;
using types::Section;
using types::SectionName;
using types::Symbol;

namespace {

std::string u8(const Str& s) { return quorvel::util::toUtf8(s); }

using quorvel::testing::pow2;

TEST(Records, HoldWhatTheyAreGiven) {
    const Section s(types::Other(U"gnu", U"linkonce.t.f"), pow2(64), pow2(70) + 1,
                    types::LibraryObj(U"libc.a", U"memcpy.o"));
    EXPECT_EQ(s.sectname().tag(), SectionName::Tag::Other);
    EXPECT_EQ(s.sectname().first(), U"gnu");
    EXPECT_EQ(s.sectname().second(), U"linkonce.t.f");
    EXPECT_EQ(s.addr(), pow2(64));
    EXPECT_EQ(u8(quorvel::util::decimal(s.sectsize())), "1180591620717411303425");
    EXPECT_EQ(s.object().tag(), types::ObjectName::Tag::LibraryObj);
    EXPECT_EQ(types::objectpath(s.object()), U"libc.a");
    EXPECT_EQ(types::objectpath(types::Object(U"")), U"");
    EXPECT_EQ(types::objectpath(types::Object(U"obj/a.o")), U"obj/a.o");

    const Symbol sym(U"buf", -4, U"x.o  ");
    EXPECT_EQ(sym.symsize(), -4);
    EXPECT_EQ(sym.file(), U"x.o  ");

    const LinkMapFile empty({}, {}, {});
    EXPECT_TRUE(empty.commonsyms().empty() && empty.discarded().empty() && empty.sections().empty());

    EXPECT_EQ(types::Common.tag(), SectionName::Tag::Common);
    EXPECT_TRUE(types::Common.first().empty() && types::Common.second().empty());
}

TEST(Records, IntegersKeepTheirValueOnEitherSideOfAMachineWord) {
    const Integer max64 = pow2(64) - 1;
    const Integer max63 = pow2(63) - 1;
    for (const Integer& v : std::vector<Integer>{0, 1, max63, max63 + 1, max64, pow2(64), -1, -pow2(80)}) {
        const Section s(types::Text(U""), v, v, types::Object(U""));
        const Section copy = s;
        EXPECT_EQ(copy.addr(), v);
        EXPECT_EQ(copy.sectsize(), v);
        std::int64_t word = 12345;
        EXPECT_EQ(s.sectsizeWord(word), v >= 0 && v <= max63) << v;
        if (v >= 0 && v <= max63) {
            EXPECT_EQ(Integer(word), v);
        }
    }
    // The same from a machine word, as the reader gives sizes of up to
    // sixteen hexadecimal digits.
    for (const std::uint64_t w : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1} << 62,
                                  (std::uint64_t{1} << 63) - 1, std::uint64_t{1} << 63,
                                  (std::uint64_t{1} << 63) + 1, ~std::uint64_t{0}}) {
        const Section s(types::Text(U""), types::detail::CompactInteger::ofWord(w),
                        types::detail::CompactInteger::ofWord(w), types::Object(U""));
        const Section copy = s;
        EXPECT_EQ(copy.addr(), Integer(w)) << w;
        EXPECT_EQ(copy.sectsize(), Integer(w)) << w;
        std::int64_t word = 12345;
        EXPECT_EQ(s.sectsizeWord(word), w <= max63) << w;
    }
}

TEST(Records, NamesOfEveryLengthSurviveCopiesMovesAndAssignments) {
    // Short ASCII names are held in place, others apart: both ways, and
    // assignments from one way to the other, keep the text.
    std::vector<Str> texts;
    for (std::size_t n : {0u, 1u, 14u, 15u, 16u, 40u}) texts.push_back(Str(n, U'x'));
    texts.push_back(U"\u00e9t\u00e9");  // not ASCII, however short
    for (const Str& a : texts) {
        for (const Str& b : texts) {
            SectionName x = types::Other(a, U"s");
            const SectionName copy = x;
            SectionName moved = std::move(x);
            SectionName assigned = types::Text(b);
            assigned = copy;
            EXPECT_EQ(copy.first(), a);
            EXPECT_EQ(moved.first(), a);
            EXPECT_EQ(assigned.first(), a);
            EXPECT_EQ(assigned.second(), StrView(U"s"));
            assigned = types::Bss(b);
            EXPECT_EQ(assigned.first(), b);
            EXPECT_EQ(assigned.tag(), SectionName::Tag::Bss);
        }
    }
}

TEST(Records, ATextIsBoundedByMemoryAlone) {
    using types::SharedText;
    const std::size_t header = SharedText::blockBytes(0, 1);
    EXPECT_LE(header, 16u);
    // Any block that an allocation could give (at most PTRDIFF_MAX bytes)
    // has a size; 2^31 characters and more, on a 64-bit host.
    for (const std::size_t unit : {std::size_t{1}, sizeof(char32_t)}) {
        SCOPED_TRACE(unit);
        const std::size_t most = (PTRDIFF_MAX - header) / unit;
        EXPECT_EQ(SharedText::blockBytes(most, unit), header + most * unit);
        if constexpr (sizeof(std::size_t) >= 8) {
            EXPECT_EQ(SharedText::blockBytes(std::size_t{1} << 31, unit), header + (std::size_t{1} << 31) * unit);
        }
    }
    // Counts whose bytes a size_t cannot hold fail as memory running out,
    // and never wrap to a small block.
    EXPECT_THROW(SharedText::blockBytes(SIZE_MAX - header + 1, 1), std::bad_alloc);
    EXPECT_THROW(SharedText::blockBytes(SIZE_MAX / 4, sizeof(char32_t)), std::bad_alloc);
    EXPECT_THROW(SharedText::blockBytes(SIZE_MAX / 4 + 1, sizeof(char32_t)), std::bad_alloc);
    EXPECT_THROW(SharedText::blockBytes(SIZE_MAX, 1), std::bad_alloc);
}

TEST(Records, SectionListsKeepOrderAcrossBlocksAndCopyWhole) {
    types::SectionList list;
    constexpr unsigned n = 5000;  // more than two blocks
    for (unsigned i = 0; i < n; ++i)
        list.emplace_back(types::Text(Str(1, U'a' + i % 26)), Integer(i), Integer(2 * i), types::Object(U"o.o"));
    const types::SectionList copy = list;
    types::SectionList moved = std::move(list);
    ASSERT_EQ(copy.size(), n);
    ASSERT_EQ(moved.size(), n);
    unsigned i = 0;
    for (const Section& s : copy) {
        ASSERT_EQ(s.addr(), i);
        ASSERT_EQ(moved[i].sectsize(), 2 * i);
        ASSERT_EQ(s.sectname().first(), Str(1, U'a' + i % 26));
        ++i;
    }
    EXPECT_EQ(copy.end() - copy.begin(), static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(copy.back().addr(), n - 1);
    const std::vector<Section> head(copy.begin() + 2047, copy.begin() + 2050);
    EXPECT_EQ(head[0].addr(), 2047);
    EXPECT_EQ(head[2].addr(), 2049);
}

TEST(Records, TagsFollowDeclarationOrder) {
    using Tag = SectionName::Tag;
    const std::vector<SectionName> names = {types::Text(U""),    types::Data(U""),
                                            types::Bss(U""),     types::Rodata(U""),
                                            types::Common,       types::Primary(U""),
                                            types::Other(U"", U"")};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(names[i].tag()), i);
    }
    EXPECT_EQ(static_cast<int>(Tag::Other), 6);
}

TEST(PpSectionName, GivesDisplayNames) {
    struct Case {
        SectionName name;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {types::Text(U""), ".text"},
        {types::Text(U"main"), "main"},
        {types::Text(U"."), "."},
        {types::Data(U""), ".data"},
        {types::Data(U"rel.ro"), "rel.ro"},
        {types::Bss(U""), ".bss"},
        {types::Bss(U"buf"), "buf"},
        {types::Rodata(U""), ".rodata"},
        {types::Rodata(U"str1.1"), "str1.1"},
        {types::Common, "Common"},
        {types::Primary(U"text"), "text"},
        {types::Primary(U""), ""},
        {types::Other(U"gnu", U"linkonce.t.f"), "gnulinkonce.t.f"},
        {types::Other(U"textfoo", U""), "textfoo"},
        {types::Other(U"", U""), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(u8(types::ppSectionName(c.name)), c.expected) << c.expected;
    }
}

template <typename T>
std::string showsAt(int prec, const T& v, const Str& rest = U"") {
    Str out;
    types::showsPrec(prec, v, out);
    return u8(out + rest);
}

TEST(Show, AlternativesQuoteTheirTexts) {
    struct Case {
        SectionName name;
        std::string expected;
    };
    const std::vector<Case> names = {
        {types::Text(U"main"), R"(Text "main")"},
        {types::Data(U"rel.ro"), R"(Data "rel.ro")"},
        {types::Bss(U""), R"(Bss "")"},
        {types::Rodata(U"str1.1"), R"(Rodata "str1.1")"},
        {types::Primary(U"text"), R"(Primary "text")"},
        {types::Other(U"gnu", U"linkonce.t.f"), R"(Other "gnu" "linkonce.t.f")"},
        {types::Other(U"textfoo", U""), R"(Other "textfoo" "")"},
    };
    for (const Case& c : names) {
        EXPECT_EQ(u8(types::show(c.name)), c.expected);
        EXPECT_EQ(showsAt(10, c.name), c.expected);
        EXPECT_EQ(showsAt(-3, c.name), c.expected);
        EXPECT_EQ(showsAt(11, c.name), "(" + c.expected + ")");
    }
    EXPECT_EQ(u8(types::show(types::Common)), "Common");
    EXPECT_EQ(showsAt(11, types::Common), "Common");
    EXPECT_EQ(showsAt(100, types::Common), "Common");

    EXPECT_EQ(u8(types::show(types::Object(U"obj/app.o"))), R"(Object "obj/app.o")");
    EXPECT_EQ(u8(types::show(types::Object(U""))), R"(Object "")");
    EXPECT_EQ(u8(types::show(types::Object(U"c:\\x.o"))), R"(Object "c:\\x.o")");
    EXPECT_EQ(showsAt(11, types::LibraryObj(U"libc.a", U"memcpy.o")),
              R"((LibraryObj "libc.a" "memcpy.o"))");
}

TEST(Show, RecordsLabelTheirFields) {
    const Section s(types::Text(U"main"), Integer(2147483648u), 36, types::Object(U"obj/app.o"));
    const std::string sForm =
        R"(Section {sectname = Text "main", addr = 2147483648, sectsize = 36, object = Object "obj/app.o"})";
    EXPECT_EQ(u8(types::show(s)), sForm);
    EXPECT_EQ(showsAt(10, s), sForm);
    EXPECT_EQ(showsAt(11, s, U"!"), "(" + sForm + ")!");

    const Section primary(types::Primary(U"text"), Integer(2147483648u), 1024, types::Object(U""));
    EXPECT_EQ(u8(types::show(primary)),
              R"(Section {sectname = Primary "text", addr = 2147483648, sectsize = 1024, object = Object ""})");

    const Section odd(types::Common, -1, pow2(64), types::Object(U"a\"b"));
    EXPECT_EQ(u8(types::show(odd)),
              R"(Section {sectname = Common, addr = -1, sectsize = 18446744073709551616, object = Object "a\"b"})");

    const Symbol sym(U"buf", 4, U"obj/app.o");
    EXPECT_EQ(u8(types::show(sym)), R"(Symbol {symname = "buf", symsize = 4, file = "obj/app.o"})");
    EXPECT_EQ(showsAt(11, sym), R"((Symbol {symname = "buf", symsize = 4, file = "obj/app.o"}))");

    EXPECT_EQ(u8(types::show(LinkMapFile({}, {}, {}))),
              "LinkMapFile {commonsyms = [], discarded = [], sections = []}");
    const LinkMapFile map({sym}, {}, {s, primary});
    EXPECT_EQ(u8(types::show(map)),
              "LinkMapFile {commonsyms = [" + u8(types::show(sym)) + "], discarded = [], sections = [" +
                  sForm + "," + u8(types::show(primary)) + "]}");
    EXPECT_EQ(showsAt(11, map), "(" + u8(types::show(map)) + ")");
}

TEST(Show, ListsHaveNoSpacesOrParentheses) {
    Str out = U">";
    types::showList(std::vector<SectionName>{}, out);
    EXPECT_EQ(u8(out), ">[]");
    out.clear();
    types::showList(std::vector<SectionName>{types::Text(U"a"), types::Common, types::Bss(U"")}, out);
    EXPECT_EQ(u8(out), R"([Text "a",Common,Bss ""])");
    out.clear();
    types::showList(std::vector<types::ObjectName>{types::Object(U"x")}, out);
    EXPECT_EQ(u8(out), R"([Object "x"])");

    // Maps: each element a whole record form, its own lists inside it.
    out = U">";
    types::showList(std::vector<LinkMapFile>{}, out);
    EXPECT_EQ(u8(out), ">[]");
    const Symbol sym(U"buf", 4, U"a.o");
    const Section sec(types::Bss(U""), 16, 0, types::Object(U""));
    out.clear();
    types::showList(std::vector<LinkMapFile>{LinkMapFile({}, {}, {}), LinkMapFile({sym, sym}, {sec}, {sec, sec})}, out);
    EXPECT_EQ(u8(out),
              "[LinkMapFile {commonsyms = [], discarded = [], sections = []},"
              R"(LinkMapFile {commonsyms = [Symbol {symname = "buf", symsize = 4, file = "a.o"},)"
              R"(Symbol {symname = "buf", symsize = 4, file = "a.o"}], )"
              R"(discarded = [Section {sectname = Bss "", addr = 16, sectsize = 0, object = Object ""}], )"
              R"(sections = [Section {sectname = Bss "", addr = 16, sectsize = 0, object = Object ""},)"
              R"(Section {sectname = Bss "", addr = 16, sectsize = 0, object = Object ""}]}])");
}

// Section i is named .text.s<i> at address i with size 10*i.
std::vector<Section> numbered(std::size_t n) {
    std::vector<Section> out;
    for (std::size_t i = 0; i < n; ++i) {
        out.emplace_back(types::Text(U"s" + quorvel::util::decimal(i)), i, 10 * i,
                         types::Object(U"o.o"));
    }
    return out;
}

std::string sectionLine(std::size_t i) {
    const std::string n = std::to_string(i);
    return " Section Text \"s" + n + "\" " + n + " " + std::to_string(10 * i) + " Object \"o.o\"\n";
}

// The lines of sections first..last-1, as the dump writes them.
std::string linesOf(std::size_t first, std::size_t last) {
    std::string out;
    for (std::size_t i = first; i < last; ++i) out += sectionLine(i);
    return out;
}

TEST(PpLinkMapFile, EmptyMapGivesSixLines) {
    EXPECT_EQ(u8(types::ppLinkMapFile(LinkMapFile({}, {}, {}))),
              "LinkMapFile:\nCommon Symbols: 0\nDiscarded Sections: 0\n ... \nSections: 0\n ... \n");
}

TEST(PpLinkMapFile, ShowsFirstAndLastTenOfEachSectionList) {
    struct Case {
        std::size_t n;
        std::size_t headEnd;    // sections [0, headEnd) before " ... "
        std::size_t tailStart;  // sections [tailStart, n) after it
    };
    const std::vector<Case> cases = {
        {0, 0, 0},     // heading and " ... " only
        {3, 3, 0},     // the whole list twice
        {11, 10, 1},   // sections 1 to 9 twice
        {20, 10, 10},  // each once, nothing left out
        {21, 10, 11},  // section 10 left out
    };
    for (const Case& c : cases) {
        const std::string part = std::to_string(c.n) + "\n" + linesOf(0, c.headEnd) + " ... \n" +
                                 linesOf(c.tailStart, c.n);
        const LinkMapFile map({}, numbered(c.n), numbered(c.n));
        EXPECT_EQ(u8(types::ppLinkMapFile(map)),
                  "LinkMapFile:\nCommon Symbols: 0\nDiscarded Sections: " + part + "Sections: " + part)
            << c.n << " sections";
    }
}

TEST(PpLinkMapFile, WritesSymbolsRawAndSectionsInShowForm) {
    const LinkMapFile map(
        {Symbol(U"buf", 4, U"obj/app.o"), Symbol(U"q\"x", pow2(64), U"lib.a(m.o)  ")}, {},
        {Section(types::Primary(U"text"), 16, 36, types::Object(U"")),
         Section(types::Common, 0, 8, types::Object(U"a\\b.o"))});
    EXPECT_EQ(u8(types::ppLinkMapFile(map)),
              "LinkMapFile:\n"
              "Common Symbols: 2\n"
              " Symbol buf 4 obj/app.o\n"
              " Symbol q\"x 18446744073709551616 lib.a(m.o)  \n"
              "Discarded Sections: 0\n"
              " ... \n"
              "Sections: 2\n"
              " Section Primary \"text\" 16 36 Object \"\"\n"
              " Section Common 0 8 Object \"a\\\\b.o\"\n"
              " ... \n"
              " Section Primary \"text\" 16 36 Object \"\"\n"
              " Section Common 0 8 Object \"a\\\\b.o\"\n");
}

}  // namespace
