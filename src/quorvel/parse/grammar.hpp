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

// The name on an input-section line, after its leading space.
struct ParseSectionName {
    Reply<types::SectionName> operator()(const State& s) const;
};
inline constexpr ParseSectionName parseSectionName{};

// One row of the common-symbol table.
struct ParseSymbol {
    Reply<types::Symbol> operator()(const State& s) const;
};
inline constexpr ParseSymbol parseSymbol{};

// An input-section-description line, " *(" ... ")"; yields the text from
// the closing parenthesis to the end of its line.
struct ParseStarSection {
    Reply<Str> operator()(const State& s) const;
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
    Reply<types::Section> operator()(const State& s) const;
};
ParsePrimarySection parsePrimarySection(StrView name);

// The lines after an input-section line: address lines, fill lines,
// " *(" lines and sizes before relaxation, in any number; never fails.
struct ParsePostSectionCruft {
    Reply<Unit> operator()(const State& s) const;
};
inline constexpr ParsePostSectionCruft parsePostSectionCruft{};

// One input-section line with the lines that follow it.
struct ParseSection {
    Reply<types::Section> operator()(const State& s) const;
};
inline constexpr ParseSection parseSection{};

// Finds and passes over the heading of the common-symbol table.
struct ParseSymbolTableHeader {
    Reply<Unit> operator()(const State& s) const { return (*this)(State(s)); }
    Reply<Unit> operator()(State&& s) const;
};
inline constexpr ParseSymbolTableHeader parseSymbolTableHeader{};

// Finds and passes over the heading of the discarded input sections; yields
// the line after it.
struct ParseDiscardedInputHeader {
    Reply<Str> operator()(const State& s) const { return (*this)(State(s)); }
    Reply<Str> operator()(State&& s) const;
};
inline constexpr ParseDiscardedInputHeader parseDiscardedInputHeader{};

// "LOAD" and the rest of its line.
struct ParseLoadLine {
    Reply<Str> operator()(const State& s) const;
};
inline constexpr ParseLoadLine parseLoadLine{};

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
// backtracking one; without, a failure of p after consuming ends the search.
// `rejects` may tell, from a look at the line, that p surely fails there;
// such a line is then skipped without running p. The search loops and takes
// its start state over when it can, so that any number of lines is skipped
// in constant stack and without keeping the skipped text.
template <class P, class Rejects, bool Backtrack = true>
struct GarbageSearch {
    P p;
    Rejects rejects;

    ReplyOf<P> operator()(const State& s) const { return run(State(s)); }
    ReplyOf<P> operator()(State&& s) const { return run(std::move(s)); }

private:
    ReplyOf<P> run(State cur) const {
        using R = ReplyOf<P>;
        bool skipped = false;
        for (;;) {
            if (rejects(cur) && quickSkipLine(cur)) {
                skipped = true;
                continue;
            }
            R r = p(cur);
            if (r.ok) {
                r.consumed = r.consumed || skipped;
                return r;
            }
            if (r.consumed) {
                if constexpr (!Backtrack) return r;
                // undone, as a backtracking attempt
                r.consumed = false;
                r.error.setPos(cur.pos);
            }
            // The line is skipped with the search's own state: the input
            // behind it is let go as the skip goes, however long the line.
            Reply<Unit> l = skipLine(std::move(cur));
            if (l.ok) {
                cur = std::move(l.state);
                skipped = true;
                continue;
            }
            if (l.consumed) return R::failure(true, std::move(l.error));
            return R::failure(skipped, mergeError(std::move(r.error), std::move(l.error)));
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
// input sections are read as always but left out of the map.
struct ParseLinkMapFile {
    bool keepAll = true;
    Reply<types::LinkMapFile> operator()(const State& s) const;
    Reply<types::LinkMapFile> operator()(State&& s) const;
};
inline constexpr ParseLinkMapFile parseLinkMapFile{};

}  // namespace quorvel::parse
