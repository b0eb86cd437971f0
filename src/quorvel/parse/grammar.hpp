// The grammar of a GNU ld map file: section names, the lines of the
// common-symbol table and of the memory map, and the structure of the
// whole file.
#pragma once

#include "quorvel/parse/engine.hpp"
#include "quorvel/parse/tokens.hpp"
#include "quorvel/types/records.hpp"

namespace quorvel::parse {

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
    StrView name;  // "text", "rodata", "data" or "bss"; must outlive errors
    Reply<types::Section> operator()(const State& s) const;
};
inline ParsePrimarySection parsePrimarySection(StrView name) { return ParsePrimarySection{name}; }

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
    Reply<Unit> operator()(const State& s) const;
};
inline constexpr ParseSymbolTableHeader parseSymbolTableHeader{};

// Finds and passes over the heading of the discarded input sections; yields
// the line after it.
struct ParseDiscardedInputHeader {
    Reply<Str> operator()(const State& s) const;
};
inline constexpr ParseDiscardedInputHeader parseDiscardedInputHeader{};

// "LOAD" and the rest of its line.
struct ParseLoadLine {
    Reply<Str> operator()(const State& s) const;
};
inline constexpr ParseLoadLine parseLoadLine{};

// Skips whole lines until p succeeds at the start of one (the first attempt
// is made where the search starts). Each attempt is a backtracking one.
// Loops, so any number of lines is skipped in constant stack and memory.
template <class P>
auto parseGarbageLinesUntil(P p) {
    return [p = std::move(p)](const State& s) -> ReplyOf<P> {
        using R = ReplyOf<P>;
        State cur = s;
        bool skipped = false;
        for (;;) {
            R r = p(cur);
            if (r.ok) {
                r.consumed = r.consumed || skipped;
                return r;
            }
            if (r.consumed) {  // undone, as a backtracking attempt
                r.consumed = false;
                r.error.setPos(cur.pos);
            }
            Reply<Unit> l = skipLine(cur);
            if (l.ok) {
                cur = std::move(l.state);
                skipped = true;
                continue;
            }
            if (l.consumed) return R::failure(true, std::move(l.error));
            return R::failure(skipped, mergeError(std::move(r.error), std::move(l.error)));
        }
    };
}

// The whole map file.
struct ParseLinkMapFile {
    Reply<types::LinkMapFile> operator()(const State& s) const;
};
inline constexpr ParseLinkMapFile parseLinkMapFile{};

}  // namespace quorvel::parse
