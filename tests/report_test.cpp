#include "quorvel/report/report.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

using quorvel::Integer;
using quorvel::Str;
namespace types = quorvel::types;
using quorvel::report::report;
using quorvel::report::ReportOptions;
using quorvel::report::writeReportUtf8;
using types::LinkMapFile;
using types::Section;
using Word = std::numeric_limits<std::int64_t>;

namespace {

std::string u8(const Str& s) { return quorvel::util::toUtf8(s); }
Str str(const std::string& s) { return quorvel::util::fromUtf8(s); }

const ReportOptions allOn(true, true, true, true, true);
const ReportOptions allOff(false, false, false, false, false);

const std::string project = "src/targets/uc3/bsp/qirn";

Section sec(types::SectionName name, Integer size, const std::string& path) {
    return Section(std::move(name), 0x80000000u, std::move(size), types::Object(str(path)));
}

std::string run(std::vector<Section> sections, const ReportOptions& options = allOn) {
    return u8(report(LinkMapFile({}, {}, std::move(sections)), options));
}

std::string pad(const std::string& s, std::size_t width, bool left) {
    const std::size_t n = quorvel::util::fromUtf8(s).size();
    const std::string fill(n < width ? width - n : 0, ' ');
    return left ? s + fill : fill + s;
}

// A listing line as the report lays it out, with its line feed.
std::string line(const std::string& size, const std::string& name, const std::string& path) {
    return pad(size, 6, false) + " " + pad(name, 35, false) + " " + pad(path, 35, true) + "\n";
}

struct Listings {
    std::string text = {};
    std::string rodata = {};
    std::string data = {};
    std::string bss = {};
    std::string common = {};
};

std::string expectedReport(const std::string& flash, const std::string& ram,
                           const std::string& text, const std::string& rodata,
                           const std::string& data, const std::string& bss,
                           const std::string& common, const Listings& l = {}) {
    return "QIRN Linker Map Analysis:\n\n"
           "Flash: " + pad(flash, 8, false) + "\n"
           "Ram:   " + pad(ram, 8, false) + "\n"
           "-----\n"
           "Text:  " + pad(text, 8, false) + "\n" + l.text + "\n"
           "Rodata:" + pad(rodata, 8, false) + "\n" + l.rodata + "\n"
           "Data:  " + pad(data, 8, false) + "\n" + l.data + "\n"
           "Bss:   " + pad(bss, 8, false) + "\n" + l.bss + "\n"
           "Common:" + pad(common, 8, false) + "\n" + l.common + "\n";
}

TEST(Report, WithoutCountedSectionsEveryTotalIsZero) {
    const std::string empty =
        "QIRN Linker Map Analysis:\n"
        "\n"
        "Flash:        0\n"
        "Ram:          0\n"
        "-----\n"
        "Text:         0\n"
        "\n"
        "Rodata:       0\n"
        "\n"
        "Data:         0\n"
        "\n"
        "Bss:          0\n"
        "\n"
        "Common:       0\n"
        "\n";
    EXPECT_EQ(std::count(empty.begin(), empty.end(), '\n'), 15);
    EXPECT_EQ(run({}), empty);
    EXPECT_EQ(run({}, allOff), empty);
    // The four output sections pass the selection but count nowhere.
    EXPECT_EQ(run({sec(types::Primary(U"text"), 100, ""), sec(types::Primary(U"rodata"), 20, ""),
                   sec(types::Primary(U"data"), 3, ""), sec(types::Primary(U"bss"), 4, "")}),
              empty);
    // Sections outside the project count nowhere either.
    EXPECT_EQ(run({sec(types::Text(U""), 100, "lib/libc.a(memcpy.o)"),
                   sec(types::Common, 4, "obj/other.o")}),
              empty);
}

TEST(Report, SelectsByPathComponentsAndCutsTwentyFourCharacters) {
    struct Case {
        std::string path;
        bool counted;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {project + "/drivers/uart.o", true, "/drivers/uart.o"},
        {project + "/main.o", true, "/main.o"},
        {"./" + project + "/x.o", true, "rn/x.o"},
        {"src//targets/uc3/bsp/qirn/a.o", true, "n/a.o"},
        {project, true, ""},
        {project + "/", true, "/"},
        {"", true, ""},
        {"src/targets", true, ""},
        {project + "/\u00e9\u00e9.o", true, "/\u00e9\u00e9.o"},
        {project + "/" + std::string(40, 'p') + ".o", true, "/" + std::string(40, 'p') + ".o"},
        {"src/targets/uc3/bsp/qirnx/y.o", false, ""},
        {"/" + project + "/x.o", false, ""},
        {"c:/" + project + "/x.o", false, ""},
        {"SRC/targets/uc3/bsp/qirn/x.o", false, ""},
        {"src\\targets\\uc3\\bsp\\qirn\\x.o", false, ""},
        {"src/targets/uc3/bsp/other/x.o", false, ""},
        {"../" + project + "/x.o", false, ""},
        {"src/./targets/uc3/bsp/qirn/x.o", true, "rn/x.o"},
        {project + "//x.o", true, "//x.o"},
        {"src/targets/uc3/bsp", true, ""},
        {".", true, ""},
        {"./", true, ""},
        {"/", false, ""},
        {"//", false, ""},
        {"/./" + project + "/x.o", false, ""},
        {"src/targets/uc3/bsp/qirn.o", false, ""},
        {"src/targets/uc3/bsp/qir", false, ""},
        {project + "\\x.o", false, ""},
    };
    for (const Case& c : cases) {
        const std::string got = run({sec(types::Text(U""), 16, c.path)});
        if (c.counted) {
            EXPECT_EQ(got, expectedReport("16", "0", "16", "0", "0", "0", "0",
                                          {.text = line("16", ".text", c.shown)}))
                << c.path;
        } else {
            EXPECT_EQ(got, expectedReport("0", "0", "0", "0", "0", "0", "0")) << c.path;
        }
    }
}

TEST(Report, ListingLineHasFixedFieldWidths) {
    const std::string got = run({sec(types::Text(U""), 16, project + "/main.o")});
    const std::string expected =
        "    16 " + std::string(30, ' ') + ".text /main.o" + std::string(28, ' ') + "\n";
    EXPECT_NE(got.find("Text:        16\n" + expected + "\n"), std::string::npos) << got;
    EXPECT_EQ(expected.size(), 79u);
}

TEST(Report, LibraryObjectIsSelectedByItsPath) {
    const std::string got = run({Section(types::Data(U"x"), 0, 8,
                                         types::LibraryObj(str(project + "/lib.a"), U"m.o")),
                                 Section(types::Data(U"y"), 0, 8,
                                         types::LibraryObj(U"lib.a", str(project + "/m.o")))});
    EXPECT_EQ(got, expectedReport("0", "8", "0", "0", "8", "0", "0",
                                  {.data = line("8", "x", "/lib.a")}));
}

TEST(Report, TotalsAndListingsByKind) {
    const std::string p = project + "/k.o";
    const std::vector<Section> sections = {
        sec(types::Primary(U"text"), 999, ""),
        sec(types::Text(U""), 100, p),
        sec(types::Text(U"main"), 20, p),
        sec(types::Other(U"gnu", U"linkonce.t.f"), 5000, p),
        sec(types::Rodata(U"str1.1"), 7, p),
        sec(types::Data(U""), 3, p),
        sec(types::Bss(U"buf"), 40, p),
        sec(types::Common, 2, p),
        sec(types::Text(U"far"), 1, "elsewhere/k.o"),
    };
    const Listings listed = {
        .text = line("100", ".text", "/k.o") + line("20", "main", "/k.o"),
        .rodata = line("7", "str1.1", "/k.o"),
        .data = line("3", ".data", "/k.o"),
        .bss = line("40", "buf", "/k.o"),
        .common = line("2", "Common", "/k.o"),
    };
    // Flash is text + rodata; ram is data + bss + common.
    EXPECT_EQ(run(sections), expectedReport("127", "45", "120", "7", "3", "40", "2", listed));
    EXPECT_EQ(run(sections, allOff), expectedReport("127", "45", "120", "7", "3", "40", "2"));

    // Each switch turns on its own listing and no other.
    struct Switch {
        ReportOptions options;
        Listings only;
    };
    const std::vector<Switch> switches = {
        {ReportOptions(true, false, false, false, false), {.text = listed.text}},
        {ReportOptions(false, true, false, false, false), {.data = listed.data}},
        {ReportOptions(false, false, true, false, false), {.bss = listed.bss}},
        {ReportOptions(false, false, false, true, false), {.rodata = listed.rodata}},
        {ReportOptions(false, false, false, false, true), {.common = listed.common}},
    };
    for (const Switch& s : switches) {
        EXPECT_EQ(run(sections, s.options),
                  expectedReport("127", "45", "120", "7", "3", "40", "2", s.only));
    }
}

TEST(Report, LargestFirstAndEqualSizesInReverseMapOrder) {
    const std::string p = project + "/o.o";
    const std::string got = run({sec(types::Bss(U"a"), 5, p), sec(types::Bss(U"b"), 9, p),
                                 sec(types::Bss(U"c"), 5, p), sec(types::Bss(U"d"), 1, p),
                                 sec(types::Bss(U"e"), 9, p)});
    EXPECT_EQ(got, expectedReport("0", "29", "0", "0", "0", "29", "0",
                                  {.bss = line("9", "e", "/o.o") + line("9", "b", "/o.o") +
                                          line("5", "c", "/o.o") + line("5", "a", "/o.o") +
                                          line("1", "d", "/o.o")}));
}

TEST(Report, WideValuesWidenTheirFields) {
    const std::string longName(40, 'n');
    const std::string longPath = "/" + std::string(39, 'q');
    Integer big = 1;
    big <<= 64;  // 18446744073709551616
    const std::string got =
        run({sec(types::Text(str(longName)), 1234567, project + longPath),
             sec(types::Rodata(U""), big, project + "/r.o"),
             sec(types::Rodata(U""), big, project + "/s.o"), sec(types::Data(U""), -5, project)});
    const std::string twice = "36893488147419103232";
    EXPECT_EQ(got, expectedReport("36893488147420337799", "-5", "1234567", twice, "-5", "0", "0",
                                  {.text = "1234567 " + longName + " " + longPath + "\n",
                                   .rodata = "18446744073709551616 " + std::string(28, ' ') +
                                             ".rodata /s.o" + std::string(31, ' ') + "\n" +
                                             "18446744073709551616 " + std::string(28, ' ') +
                                             ".rodata /r.o" + std::string(31, ' ') + "\n",
                                   .data = "    -5 " + std::string(30, ' ') + ".data " +
                                           std::string(35, ' ') + "\n"}));
    EXPECT_NE(got.find("Flash: 36893488147420337799\n"), std::string::npos);
    EXPECT_NE(got.find("Data:        -5\n"), std::string::npos);
}

TEST(Report, OrdersThousandsOfSections) {
    const std::size_t n = 5000;
    std::vector<Section> sections;
    std::vector<int> sizes(n);
    Integer total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sizes[i] = static_cast<int>((i * 7919) % 101);
        total += sizes[i];
        sections.push_back(sec(types::Text(str("s" + std::to_string(i))), sizes[i],
                               project + "/f.o"));
    }
    // Expected order: by size descending, ties by map position descending.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a > b;
    });
    std::string listing;
    for (std::size_t i : order) listing += line(std::to_string(sizes[i]), "s" + std::to_string(i), "/f.o");
    const std::string t = quorvel::util::toUtf8(quorvel::util::decimal(total));
    EXPECT_EQ(run(sections, ReportOptions(true, false, false, false, false)),
              expectedReport(t, "0", t, "0", "0", "0", "0", {.text = listing}));
}

TEST(Report, ListsTheDisplayNameOfEveryListedKind) {
    const std::string p = project + "/n.o";
    const std::vector<types::SectionName> names = {
        types::Text(U""),   types::Text(U"t"),   types::Data(U""), types::Data(U"d"),
        types::Bss(U""),    types::Bss(U"b"),    types::Rodata(U""), types::Rodata(U"r"),
        types::Common};
    for (const types::SectionName& name : names) {
        const std::string shown = u8(types::ppSectionName(name));
        const std::string got = run({sec(name, 3, p)});
        EXPECT_NE(got.find(line("3", shown, "/n.o")), std::string::npos) << shown << "\n" << got;
    }
}

// The text listing of a report: the lines between the text and rodata totals.
std::string textListing(const std::string& report) {
    const std::size_t from = report.find('\n', report.find("Text:")) + 1;
    return report.substr(from, report.find("Rodata:") - from);
}

TEST(Report, OrderIsTheSameWhateverTheWidthOfTheSizes) {
    // Sizes that fit a machine word, with ties, zero and negatives.
    const std::string p = project + "/w.o";
    std::vector<Section> sections;
    for (int i = 0; i < 300; ++i) {
        const int size = (i * 37) % 23 - 5;
        sections.push_back(sec(types::Text(str("t" + std::to_string(i))), size, p));
    }
    const std::string plain = textListing(run(sections));
    ASSERT_EQ(std::count(plain.begin(), plain.end(), '\n'), 301);

    // One size beyond a machine word elsewhere in the map.
    Integer huge = 1;
    huge <<= 70;
    std::vector<Section> wide = sections;
    wide.push_back(sec(types::Common, huge, p));
    EXPECT_EQ(textListing(run(wide)), plain);

    // Sizes that fit a machine word each, but not their spread next to the
    // map position.
    std::vector<Section> spread = sections;
    spread.insert(spread.begin(), sec(types::Data(U""), Word::min(), p));
    spread.push_back(sec(types::Data(U""), Word::max(), p));
    EXPECT_EQ(textListing(run(spread)), plain);
}

using quorvel::testing::pow2;

TEST(Report, TotalsAreExactSumsWhateverTheSizes) {
    const Integer max = Word::max();  // 2^63 - 1
    const Integer min = Word::min();  // -2^63
    // The counted kinds, in the order of the totals below.
    const std::vector<types::SectionName> kinds = {types::Text(U""), types::Rodata(U""),
                                                   types::Data(U""), types::Bss(U""),
                                                   types::Common};
    enum { text, rodata, data, bss, common };
    struct Part {
        int kind;
        Integer size;
    };
    std::vector<std::vector<Part>> cases;
    // Each mix in each kind alone.
    const std::vector<std::vector<Integer>> mixes = {
        {max, 1},                                // 2^63
        {pow2(62), pow2(62), pow2(62), pow2(62), pow2(62)},  // past 2^64
        {max, max, max, 7},
        {1, max, pow2(64), max, 1, pow2(63)},    // word and unbounded sizes
        {max, max, -5, max},                     // past 2^63 again after a fall
        {min, -1},                               // below -2^63
        {max, min, max, 1},
        {5, 6, 7},
    };
    for (int kind = text; kind <= common; ++kind) {
        for (const std::vector<Integer>& mix : mixes) {
            std::vector<Part> parts;
            for (const Integer& size : mix) parts.push_back({kind, size});
            cases.push_back(parts);
        }
    }
    // Kinds that each fit a machine word, but not their sum in flash or ram.
    cases.push_back({{text, max}, {rodata, 1}, {data, 3}});
    cases.push_back({{rodata, max}, {text, max}, {rodata, max}});
    cases.push_back({{data, max}, {bss, 1}, {text, 2}});
    cases.push_back({{common, max}, {bss, max}, {data, max}, {common, 2}});
    cases.push_back({{bss, min}, {data, -1}, {common, min}});

    for (const std::vector<Part>& parts : cases) {
        std::vector<Section> sections;
        std::vector<Integer> sums(5);
        std::string label;
        for (const Part& part : parts) {
            sections.push_back(sec(kinds[static_cast<std::size_t>(part.kind)], part.size,
                                   project + "/t.o"));
            sums[static_cast<std::size_t>(part.kind)] += part.size;
            label += std::to_string(part.kind) + ":" + part.size.str() + " ";
        }
        const Integer flash = sums[text] + sums[rodata];
        const Integer ram = sums[data] + sums[bss] + sums[common];
        EXPECT_EQ(run(sections, allOff),
                  expectedReport(flash.str(), ram.str(), sums[text].str(), sums[rodata].str(),
                                 sums[data].str(), sums[bss].str(), sums[common].str()))
            << label;
    }
}

TEST(Report, OrderIsThatOfAStableSortBySizeReversed) {
    const Integer max = Word::max();
    const Integer min = Word::min();
    std::vector<std::vector<Integer>> cases = {
        {4096, 2048, 8192},
        // Multiples of 2 KiB, with a tie.
        {2048, 6144, 4096, 0, 8192, 2048, 10240, 14336},
        // Sizes that share their low digits, and differ in one above.
        {1 + (3 << 11), 1 + (1 << 11), 1, 1 + (2 << 11), 5 + (1 << 22), 5, 5 + (1 << 11)},
        {3 << 22, 1 << 22, 2 << 22, 1 << 22, 7},
        // Equal sizes: later in the map, earlier in the listing.
        {7, 7, 7, 7, 7},
        // High digits only.
        {Integer(1) << 55, Integer(1) << 44, Integer(1) << 33, Integer(3) << 55, pow2(62), max},
        // Sizes of 2^63 and more.
        {pow2(63), pow2(64), pow2(63), 1, pow2(63) + 1, 0},
        // Word and unbounded sizes mixed.
        {max, pow2(63), max - 1, pow2(64) + 1, 0, max, pow2(63), 4096, 2048},
        {-1, min, 0, max, -2048, min, 2048},
    };
    // One size of each power of two up to 2^62, scrambled, and zero.
    std::vector<Integer> powers = {0};
    for (unsigned k = 0; k < 63; ++k) powers.push_back(pow2((k * 29) % 63));
    cases.push_back(powers);
    // Many sizes that differ in one digit or another, with ties.
    std::vector<Integer> digits;
    for (unsigned i = 0; i < 300; ++i) {
        digits.push_back((Integer((i * 7919) % 13) << (11 * (i % 6))) + i % 3);
    }
    cases.push_back(digits);

    const std::string p = project + "/o.o";
    for (const std::vector<Integer>& sizes : cases) {
        std::vector<Section> sections;
        std::string label;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            sections.push_back(sec(types::Text(str("s" + std::to_string(i))), sizes[i], p));
            label += sizes[i].str() + " ";
        }
        std::vector<std::size_t> order(sizes.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return sizes[a] < sizes[b]; });
        std::reverse(order.begin(), order.end());
        std::string listing;
        for (const std::size_t i : order) listing += line(sizes[i].str(), "s" + std::to_string(i), "/o.o");
        EXPECT_EQ(textListing(run(sections, ReportOptions(true, false, false, false, false))),
                  listing + "\n")
            << label;
    }
}

TEST(Report, IsWrittenInPiecesWhileProduced) {
    const std::string p = project + "/" + std::string(30, 'x') + ".o";
    std::vector<Section> sections;
    for (int i = 0; i < 12000; ++i) {
        sections.push_back(sec(types::Rodata(str("r" + std::to_string(i))), 12000 - i, p));
    }
    const LinkMapFile map({}, {}, sections);
    std::vector<std::string> pieces;
    writeReportUtf8(map, allOn, [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
    EXPECT_GT(pieces.size(), 1u);
    std::string joined;
    for (const std::string& piece : pieces) joined += piece;
    EXPECT_EQ(joined, u8(report(map, allOn)));
    std::string listing;
    for (int i = 0; i < 12000; ++i) {
        listing += line(std::to_string(12000 - i), "r" + std::to_string(i),
                        "/" + std::string(30, 'x') + ".o");
    }
    EXPECT_EQ(joined, expectedReport("72006000", "0", "0", "72006000", "0", "0", "0",
                                         {.rodata = listing}));
}

TEST(Report, Utf8TextIsTheSameReportInPiecesThatEndOnCharacters) {
    Integer big = 1;
    big <<= 70;
    std::vector<Section> sections;
    for (int i = 0; i < 2000; ++i) {
        // Names and paths of ASCII and of other characters, of every width.
        const std::string name = i % 3 == 0 ? "\u00e9t\u00e9" + std::to_string(i) : "n" + std::to_string(i);
        const std::string path = project + (i % 2 ? "/\U0001F600" + std::string(i % 50, 'p') : "/a.o");
        sections.push_back(sec(i % 5 == 0 ? types::Text(str(name)) : types::Bss(str(name)),
                               i % 7 == 0 ? big + i : Integer(i), path));
    }
    sections.push_back(sec(types::Other(U"\u00e9", U"x"), 3, project + "/o.o"));
    const LinkMapFile map({}, {}, sections);
    for (const ReportOptions& options : {allOn, allOff}) {
        std::string joined;
        bool whole = true;
        writeReportUtf8(map, options, [&](std::string_view piece) {
            whole = whole && u8(str(std::string(piece))) == piece;
            joined += piece;
        });
        EXPECT_TRUE(whole);
        EXPECT_EQ(joined, u8(report(map, options)));
    }
}

TEST(Report, LinesLongerThanAPieceGoOutWholeInPieces) {
    // Names and paths of hundreds of thousands of characters, ASCII and other,
    // written both as code points and as UTF-8.
    const std::string asciiName(300000, 'n');
    std::string wideName;
    for (int i = 0; i < 90000; ++i) wideName += "\u00e9";
    const std::string asciiPath = "/" + std::string(400000, 'p');
    std::string widePath = "/";
    for (int i = 0; i < 90000; ++i) widePath += "\U0001F600";
    const std::vector<Section> sections = {
        sec(types::Text(str(asciiName)), 7, project + asciiPath), sec(types::Text(str(wideName)), 6, project + widePath),
        sec(types::Text(U"short"), 5, project + asciiPath), sec(types::Text(str(wideName)), 4, project + "/a.o")};
    const std::string listing = line("7", asciiName, asciiPath) + line("6", wideName, widePath) +
                                line("5", "short", asciiPath) + line("4", wideName, "/a.o");
    const std::string expected = expectedReport("22", "0", "22", "0", "0", "0", "0", {.text = listing});
    EXPECT_EQ(run(sections), expected);
    std::string joined;
    std::size_t largest = 0;
    writeReportUtf8(LinkMapFile({}, {}, sections), allOn, [&](std::string_view piece) {
        joined += piece;
        largest = std::max(largest, piece.size());
    });
    EXPECT_EQ(joined, expected);
    // A piece is cut after the line or the part of a longer line that
    // fills it: it is never longer than the writer's two pieces of room.
    EXPECT_LE(largest, std::size_t{1} << 19);
}

}  // namespace
