// The checks the fuzz target runs on one input, shared with the regression
// tests so that a committed input is checked exactly as the fuzzer did.
//
// The first byte of the data chooses the size of the blocks the input is
// read in (1 to 64 bytes, or the default) and how many bytes one read call
// hands over at most (as many as asked for, or 1, 3 or 7, as a pipe may);
// the rest is the map text. The text is read once that way and once in one
// block, and both readings must give the same outcome.
#pragma once

#include "quorvel/parse/error.hpp"
#include "quorvel/parse/input.hpp"
#include "quorvel/quorvel.hpp"
#include "quorvel/report/report.hpp"
#include "quorvel/types/dump.hpp"
#include "quorvel/types/show.hpp"
#include "quorvel/util/text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace quorvel::fuzz {

// How the text is read: in blocks of `blockSize` bytes (0 for the
// default), and at most `readLimit` bytes a read call (0 for no limit).
struct Reading {
    std::size_t blockSize = 0;
    std::size_t readLimit = 0;
};

inline Reading readingFor(std::uint8_t selector) {
    static constexpr std::size_t kLimits[] = {0, 1, 3, 7};
    return Reading{selector % 65u, kLimits[selector / 65u]};
}

// What a reading that keeps only the counted sections keeps of a map read
// whole: its output sections, at the front, and the counted input sections.
inline types::LinkMapFile countedPart(const types::LinkMapFile& m) {
    types::SectionList counted;
    for (std::size_t i = 0; i < m.sections().size(); ++i)
        if (i < std::size(types::kPrimaryOrder) || kCountedSections.keeps(m.sections()[i]))
            counted.push_back(m.sections()[i]);
    return types::LinkMapFile({}, {}, std::move(counted));
}

inline parse::Input inputOf(const std::string& text, Reading how) {
    if (how.readLimit == 0)
        return how.blockSize == 0 ? parse::Input::fromBytes(text)
                                  : parse::Input::fromBytes(text, how.blockSize);
    auto pos = std::make_shared<std::size_t>(0);
    parse::ReadFn read = [text, pos, limit = how.readLimit](char* buffer, std::size_t capacity) {
        const std::size_t n = std::min({capacity, limit, text.size() - *pos});
        text.copy(buffer, n, *pos);
        *pos += n;
        return n;
    };
    return how.blockSize == 0 ? parse::Input::fromReader(std::move(read))
                              : parse::Input::fromReader(std::move(read), how.blockSize);
}

// Reads `text` as `how` says and returns a rendering of the outcome:
// "decode failure", "error " and the error's text, or "map " and the map's
// textual form. With `exercise` set, the report (with every
// switch and with none) and the dump of a map are also built and checked.
// A broken invariant is appended to `problem`.
inline std::string readOnce(const std::string& text, Reading how, bool exercise,
                            std::string& problem) {
    try {
        QuorvelResult r = quorvelize(inputOf(text, how));
        if (exercise) {
            // Keeping only the counted sections changes nothing else.
            const QuorvelResult lean = quorvelize(inputOf(text, how), Keep::Counted);
            const auto* e = std::get_if<parse::ParseError>(&r);
            const auto* le = std::get_if<parse::ParseError>(&lean);
            if (e || le) {
                if (!e || !le || parse::show(*e) != parse::show(*le))
                    problem += "reading only the counted sections ends otherwise\n";
            } else {
                const auto& m = std::get<types::LinkMapFile>(r);
                const auto& l = std::get<types::LinkMapFile>(lean);
                const ReportOptions all(true, true, true, true, true);
                if (!l.commonsyms().empty() || !l.discarded().empty() || types::show(countedPart(m)) != types::show(l) ||
                    report::report(m, all) != report::report(l, all))
                    problem += "reading only the counted sections gives another map\n";
            }
        }
        if (const auto* e = std::get_if<parse::ParseError>(&r)) {
            const parse::SourcePos& pos = e->errorPos();
            const auto lineFeeds = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
            if (pos.sourceLine() < 1 || pos.sourceColumn() < 1)
                problem += "error position below 1:1\n";
            if (pos.sourceLine() > lineFeeds + 1) problem += "error line past the last line\n";
            if (!pos.sourceName().empty()) problem += "error has a source name\n";
            return "error " + util::toUtf8(parse::show(*e));
        }
        const auto& map = std::get<types::LinkMapFile>(r);
        if (exercise) {
            const Str plain = report::report(map, ReportOptions(false, false, false, false, false));
            if (std::count(plain.begin(), plain.end(), U'\n') != 15 || plain.back() != U'\n')
                problem += "plain report is not fifteen lines\n";
            const Str full = report::report(map, ReportOptions(true, true, true, true, true));
            if (full.empty() || full.back() != U'\n') problem += "full report does not end a line\n";
            const Str dump = types::ppLinkMapFile(map);
            if (dump.empty() || dump.back() != U'\n') problem += "dump does not end a line\n";
        }
        return "map " + util::toUtf8(types::show(map));
    } catch (const parse::DecodeFailure&) {
        return "decode failure";
    }
}

// Runs every check on one fuzz input; returns the broken invariants, one
// per line (empty when all hold).
inline std::string checkInput(const std::uint8_t* data, std::size_t size) {
    std::string problem;
    if (size == 0) return problem;
    const Reading how = readingFor(data[0]);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string first = readOnce(text, how, true, problem);
    if (how.blockSize != 0 || how.readLimit != 0) {
        std::string ignored;
        const std::string second = readOnce(text, Reading{}, false, ignored);
        if (first != second)
            problem += "blocks of " + std::to_string(how.blockSize) + ", reads of " +
                       std::to_string(how.readLimit) + " give\n" + first +
                       "\nreading in one block gives\n" + second + "\n";
    }
    return problem;
}

}  // namespace quorvel::fuzz
