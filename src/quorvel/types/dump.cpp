#include "quorvel/types/dump.hpp"

#include "quorvel/types/show.hpp"

#include <algorithm>
#include <cstddef>

namespace quorvel::types {

namespace {

constexpr std::size_t shownEachEnd = 10;

void heading(const char32_t* name, std::size_t n, Str& out) {
    out.append(name);
    out.append(U": ");
    out.append(util::decimal(n));
    out.push_back(U'\n');
}

void sectionLine(const Section& s, Str& out) {
    out.append(util::join(U" ", {U" Section", show(s.sectname()), util::decimal(s.addr()),
                                 util::decimal(s.sectsize()), show(s.object())}));
    out.push_back(U'\n');
}

// The first and the last entries, each taken on its own: a short list is
// written twice, overlapping entries of a middling one show twice.
void sectionList(const char32_t* name, const SectionList& ss, Str& out) {
    heading(name, ss.size(), out);
    const std::size_t head = std::min(shownEachEnd, ss.size());
    for (std::size_t i = 0; i < head; ++i) sectionLine(ss[i], out);
    out.append(U" ... \n");
    for (std::size_t i = ss.size() - head; i < ss.size(); ++i) sectionLine(ss[i], out);
}

}  // namespace

Str ppLinkMapFile(const LinkMapFile& map) {
    Str out = U"LinkMapFile:\n";
    heading(U"Common Symbols", map.commonsyms().size(), out);
    for (const Symbol& s : map.commonsyms()) {
        out.append(util::join(U" ", {U" Symbol", s.symname().str(), util::decimal(s.symsize()), s.file().str()}));
        out.push_back(U'\n');
    }
    sectionList(U"Discarded Sections", map.discarded(), out);
    sectionList(U"Sections", map.sections(), out);
    return out;
}

}  // namespace quorvel::types
