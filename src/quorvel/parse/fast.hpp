// Fast paths of the reader's busiest parsers.
//
// Each works on the bytes of the current input piece only and does its work
// when it can be sure of the outcome: plain ASCII lines that end inside the
// piece, in the shapes GNU ld writes. It then yields exactly what the exact
// parser would (the same value, the same state, a blank error). Whenever it
// is not sure (a piece boundary, a non-ASCII byte, a lone CR, anything that
// may turn into an error), it declines, and the caller runs the exact parser
// from the same state. Nothing here reports errors; what raises is the
// input alone (a read failure), where a fast path moves on to a new piece or
// hands the lines after a section to the exact parser.
#pragma once

#include "quorvel/parse/engine.hpp"
#include "quorvel/parse/grammar.hpp"
#include "quorvel/types/records.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::parse::fast {

// The object paths of one reading's recent sections and symbols: a map
// names the same object file for many of them, and they share one text.
class PathCache {
public:
    // The text of the ASCII path of `n` bytes at `p`.
    types::SharedText get(const unsigned char* p, std::uint32_t n);
    // Whether `filter` passes that path: asked once while the path stays
    // at hand (and the same filter asks).
    bool passes(const unsigned char* p, std::uint32_t n, bool (*filter)(types::TextView));

    // Longer paths are not kept at hand: the cache stays small whatever the
    // paths of a map, and a path this long costs far more to read than to
    // look at again.
    static constexpr std::uint32_t kLongest = 4096;

private:
    // A quick hash of a path: its length and its first and last eight
    // bytes, where paths of a map differ (a collision costs no more than a
    // text of its own).
    static std::size_t hash(const unsigned char* p, std::uint32_t n);

    struct Entry {
        std::string bytes;
        types::SharedText text;  // empty until asked for
        // The answer of `filter` for the path, when one has been asked.
        bool (*filter)(types::TextView) = nullptr;
        bool passes = false;
    };
    // The entry of the path, found or made; none for a path past kLongest.
    Entry* find(const unsigned char* p, std::uint32_t n);

    std::array<Entry, 251> slots_;
    Entry* last_ = nullptr;
};

// As many input-section lines (each with the lines that follow it) as can
// be read for sure, appended to `out` (when there is one and `filter`
// keeps them), with `s` moved past them; false when not even one could.
bool sectionsInto(State& s, types::SectionList* out, PathCache& paths, const SectionFilter& filter);

// As many rows of the common-symbol table as can be read for sure, appended
// to `out` (when there is one), with `s` moved past them; false when not
// even one could.
bool symbolsInto(State& s, std::vector<types::Symbol>* out, PathCache& paths);

// Skips the line at s when it is plain ASCII (or CR LF) and ends inside the
// piece; returns false when it cannot.
bool skipLine(State& s);

}  // namespace quorvel::parse::fast
