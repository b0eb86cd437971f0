// A summary dump of a parsed map, for looking at what the reader took out
// of a map file.
#pragma once

#include "quorvel/types/records.hpp"

namespace quorvel::types {

// The counts of the three lists, every common symbol, and the first and
// the last ten entries of each section list; every line ends in "\n".
Str ppLinkMapFile(const LinkMapFile& map);

}  // namespace quorvel::types
