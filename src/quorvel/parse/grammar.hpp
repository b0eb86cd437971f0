// The grammar of a GNU ld map file: section names, the lines of the
// common-symbol table and of the memory map, and the structure of the
// whole file.
#pragma once

#include "quorvel/parse/engine.hpp"
#include "quorvel/parse/tokens.hpp"
#include "quorvel/types/records.hpp"
#include "quorvel/util/ascii.hpp"

namespace quorvel::parse {

// Literals of the lines after an input section: read by the parsers below
// and, as bytes, by the fast paths.
inline constexpr util::AsciiLiteral kFillLine = " *fill*";
inline constexpr util::AsciiLiteral kRelaxedSize = "(size before relaxing)";
inline constexpr util::AsciiLiteral kStarLine = " *(";
inline constexpr util::AsciiLiteral kStarLineEnd = ")";

// The characters besides letters and digits that a section name holds: in
// its first word (one character), and in its suffix after the dot.
inline constexpr util::AsciiLiteral kSectionWordExtra = "_";
static_assert(kSectionWordExtra.size() == 1);
inline constexpr util::AsciiLiteral kSectionSuffixExtra = "._";

// Each parser here takes over a state handed to it as an rvalue, and lets
// go of the input behind it as it reads on (see engine.hpp).

// The name on an input-section line, after its leading space.
struct ParseSectionName {
    QUORVEL_TAKES_OVER(types::SectionName);
};
inline constexpr ParseSectionName parseSectionName{};

// One row of the common-symbol table.
struct ParseSymbol {
    QUORVEL_TAKES_OVER(types::Symbol);
};
inline constexpr ParseSymbol parseSymbol{};

// An input-section-description line, " *(" ... ")"; yields the text from
// the closing parenthesis to the end of its line.
struct ParseStarSection {
    QUORVEL_TAKES_OVER(Str);
};
inline constexpr ParseStarSection parseStarSection{};

// The header line of a primary output section named "." + name, with the
// " *(" lines after it.
struct ParsePrimarySection {
    StrView name;     // without the dot: a kind word, or a view of ownLiteral
    StrView literal;  // "." and the name
    // The literal, when it is not one of the reader's own; the parser's
    // errors keep it too.
    std::shared_ptr<const Str> ownLiteral;
    QUORVEL_TAKES_OVER(types::Section);
};
ParsePrimarySection parsePrimarySection(StrView name);

// The lines after an input-section line: address lines, fill lines,
// " *(" lines and sizes before relaxation, in any number; never fails.
struct ParsePostSectionCruft {
    QUORVEL_TAKES_OVER(Unit);
};
inline constexpr ParsePostSectionCruft parsePostSectionCruft{};

// One input-section line with the lines that follow it.
struct ParseSection {
    QUORVEL_TAKES_OVER(types::Section);
};
inline constexpr ParseSection parseSection{};

// Finds and passes over the heading of the common-symbol table.
struct ParseSymbolTableHeader {
    QUORVEL_TAKES_OVER(Unit);
};
inline constexpr ParseSymbolTableHeader parseSymbolTableHeader{};

// Finds and passes over the heading of the discarded input sections; yields
// the line after it.
struct ParseDiscardedInputHeader {
    QUORVEL_TAKES_OVER(Str);
};
inline constexpr ParseDiscardedInputHeader parseDiscardedInputHeader{};

// "LOAD" and the rest of its line.
struct ParseLoadLine {
    QUORVEL_TAKES_OVER(Str);
};
inline constexpr ParseLoadLine parseLoadLine{};

namespace fast {
class PathCache;
}

// Which input sections a reading keeps: those whose kind and object path
// both pass; a test that is not given passes everything.
struct SectionFilter {
    bool (*kind)(types::SectionName::Tag) = nullptr;
    bool (*path)(types::TextView) = nullptr;

    // With the answer of the path test taken from `pathPasses`, which is
    // asked only when the kind passes.
    template <class PathPasses>
    bool keeps(types::SectionName::Tag tag, PathPasses&& pathPasses) const {
        return (!kind || kind(tag)) && (!path || pathPasses());
    }
    bool keeps(const types::Section& s) const {
        return keeps(s.sectname().tag(), [&] { return path(types::objectpath(s.object())); });
    }
};

// many parseSection and many parseSymbol as the map reader runs them: runs
// of lines that the fast paths can be sure of are read there, the others by
// the exact parsers. The values are appended to `out` (the sections only
// when `filter` keeps them); with no list, they are read and dropped.
// `paths` shares the texts of object paths between the values of one
// reading (with none, between those of this run only).
struct ParseSectionsInto {
    types::SectionList* out;
    fast::PathCache* paths = nullptr;
    SectionFilter filter = {};
    QUORVEL_TAKES_OVER(Unit);
};
struct ParseSymbolsInto {
    std::vector<types::Symbol>* out;
    fast::PathCache* paths = nullptr;
    QUORVEL_TAKES_OVER(Unit);
};

namespace detail {

// Takes a line without a look at its characters beyond what the line end
// needs, when that can be done for sure (defined with the fast paths).
bool quickSkipLine(State& s);

// The first byte at s, or -1 at the end of the current piece.
inline int firstByte(const State& s) {
    return s.input.offset() < s.input.pieceSize()
               ? static_cast<unsigned char>(s.input.pieceData()[s.input.offset()])
               : -1;
}

struct NeverRejects {
    bool operator()(const State&) const { return false; }
};

// A line whose first character is not the one given.
struct FirstByteIsNot {
    int wanted;
    bool operator()(const State& s) const {
        const int b = firstByte(s);
        return b >= 0 && b != wanted;
    }
};

// Skips whole lines until p succeeds at the start of one (the first attempt
// is made where the search starts). With Backtrack, each attempt is a
// backtracking one, which holds the line's start while p runs; without, a
// failure of p after consuming ends the search, and p takes the search's
// state over. `rejects` may tell, from a look at the line, that p surely
// fails there; such a line is then skipped without running p. The search
// loops, so that any number of lines is skipped in constant stack and
// without keeping the skipped text.
template <class P, class Rejects, bool Backtrack = true>
struct GarbageSearch {
    P p;
    Rejects rejects;

    QUORVEL_TAKES_OVER(ValueOf<P>) {
        using R = ReplyOf<P>;
        State cur = std::move(s);
        bool skipped = false;
        for (;;) {
            if (rejects(cur) && quickSkipLine(cur)) {
                skipped = true;
                continue;
            }
            R r;
            if constexpr (Backtrack) {
                r = handOver(Try<const P&>{p}, std::move(cur));
            } else {
                r = handOver(p, std::move(cur));
                if (r.consumed && !r.ok) return r;
            }
            if (r.ok) {
                r.consumed = r.consumed || skipped;
                return r;
            }
            // The line is skipped with the search's own state: the input
            // behind it is let go as the skip goes, however long the line.
            Reply<Unit> l = skipLine(std::move(r.state));
            if (l.ok) {
                cur = std::move(l.state);
                skipped = true;
                continue;
            }
            if (l.consumed) return R::failure(true, std::move(l.error));
            return R::failure(skipped, mergeError(std::move(r.error), std::move(l.error)), std::move(l.state));
        }
    }
};

}  // namespace detail

// Skips whole lines until p succeeds at the start of one.
template <class P>
auto parseGarbageLinesUntil(P p) {
    return detail::GarbageSearch<P, detail::NeverRejects>{std::move(p), {}};
}

// The whole map file. Without keepAll, the common symbols and the discarded
// input sections are read as always but left out of the map; of the input
// sections in the four output sections, those that `sections` keeps are in
// the map.
struct ParseLinkMapFile {
    bool keepAll = true;
    SectionFilter sections = {};
    Reply<types::LinkMapFile> operator()(const State& s) const;
    Reply<types::LinkMapFile> operator()(State&& s) const;
};
inline constexpr ParseLinkMapFile parseLinkMapFile{};

}  // namespace quorvel::parse
