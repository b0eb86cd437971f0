#include "quorvel/types/records.hpp"

namespace quorvel::types {

const SectionName Common = SectionName::make(SectionName::Tag::Common);

const Str& objectpath(const ObjectName& o) {
    // Object holds its path as its one text, LibraryObj as its first.
    return o.first();
}

Str ppSectionName(const SectionName& n) {
    using Tag = SectionName::Tag;
    switch (n.tag()) {
        case Tag::Text: return n.first().empty() ? Str(U".text") : n.first();
        case Tag::Data: return n.first().empty() ? Str(U".data") : n.first();
        case Tag::Bss: return n.first().empty() ? Str(U".bss") : n.first();
        case Tag::Rodata: return n.first().empty() ? Str(U".rodata") : n.first();
        case Tag::Common: return U"Common";
        case Tag::Primary: return n.first();
        case Tag::Other: return n.first() + n.second();
    }
    return {};
}

}  // namespace quorvel::types
