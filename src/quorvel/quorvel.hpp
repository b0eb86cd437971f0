// The front of the program's modules: runs the map file reader over the
// text of one map file.
#pragma once

#include "quorvel/parse/error.hpp"
#include "quorvel/parse/grammar.hpp"
#include "quorvel/parse/input.hpp"
#include "quorvel/report/report.hpp"
#include "quorvel/types/records.hpp"

#include <variant>

namespace quorvel {

// What the program entry needs of the report is passed on from here.
using report::ReportOptions;

// Either the parse error that ended the reading, or the whole map.
using QuorvelResult = std::variant<parse::ParseError, types::LinkMapFile>;

// What a reading keeps of the map.
enum class Keep {
    Everything,
    // What the report reads: the four output sections and the input
    // sections that it counts. Everything else is read and checked as
    // always, but not kept: the map's lists of common symbols and discarded
    // sections stay empty, and so the memory of a reading grows with the
    // project's own sections, not with the rest of the map.
    Counted,
};

// The input sections that the report counts.
inline constexpr parse::SectionFilter kCountedSections{&report::countsKind, &report::inProject};

// Reads the map file grammar from the start of `input` with the empty source
// name. Raises only what the input itself raises (a read or decoding
// failure); a text that does not parse gives its ParseError.
QuorvelResult quorvelize(parse::Input input, Keep keep = Keep::Everything);

}  // namespace quorvel
