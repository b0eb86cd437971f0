#include "quorvel/parse/chars.hpp"

#include <algorithm>

namespace quorvel::parse::detail {

bool inAlphaNumRanges(char32_t c) {
    const CodeRange* begin = kAlphaNumRanges;
    const CodeRange* end = kAlphaNumRanges + kAlphaNumRangeCount;
    // The first range that starts after c; the one before it is the only
    // one that can hold c.
    const CodeRange* after =
        std::upper_bound(begin, end, c, [](char32_t v, const CodeRange& r) { return v < r.first; });
    return after != begin && c <= (after - 1)->last;
}

}  // namespace quorvel::parse::detail
