#include "quorvel/types/records.hpp"

#include <algorithm>
#include <new>

namespace quorvel::types {

SharedText::Block* SharedText::allocate(std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    void* raw = ::operator new(sizeof(Block) + n * sizeof(char32_t));
    Block* b = new (raw) Block;
    b->refs.store(1, std::memory_order_relaxed);
    b->size = static_cast<std::uint32_t>(n);
    return b;
}

void SharedText::destroy(Block* b) noexcept {
    b->~Block();
    ::operator delete(static_cast<void*>(b));
}

SharedText::SharedText(StrView text) {
    if (text.empty()) return;
    b_ = allocate(text.size());
    std::copy(text.begin(), text.end(), chars(b_));
}

SharedText SharedText::ofBytes(const unsigned char* bytes, std::size_t n) {
    SharedText t;
    if (n == 0) return t;
    t.b_ = allocate(n);
    std::copy(bytes, bytes + n, chars(t.b_));
    return t;
}

namespace detail {

CompactInteger::CompactInteger(const Integer& v) {
    if (v >= 0 && v <= std::numeric_limits<std::uint64_t>::max())
        word_ = v.convert_to<std::uint64_t>();
    else
        big_ = std::make_unique<Integer>(v);
}

}  // namespace detail

SectionList::~SectionList() {
    for (std::size_t i = 0; i < size_; ++i) (*this)[i].~Section();
    for (Section* b : blocks_) std::allocator<Section>().deallocate(b, kBlockSize);
}

void SectionList::addBlock() {
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(std::allocator<Section>().allocate(kBlockSize));
}

const SectionName Common = SectionName::make(SectionName::Tag::Common);

StrView objectpath(const ObjectName& o) {
    // Object holds its path as its one text, LibraryObj as its first.
    return o.first();
}

Str ppSectionName(const SectionName& n) {
    using Tag = SectionName::Tag;
    switch (n.tag()) {
        case Tag::Text: return Str(n.first().empty() ? StrView(U".text") : n.first());
        case Tag::Data: return Str(n.first().empty() ? StrView(U".data") : n.first());
        case Tag::Bss: return Str(n.first().empty() ? StrView(U".bss") : n.first());
        case Tag::Rodata: return Str(n.first().empty() ? StrView(U".rodata") : n.first());
        case Tag::Common: return U"Common";
        case Tag::Primary: return Str(n.first());
        case Tag::Other: return Str(n.first()) + Str(n.second());
    }
    return {};
}

}  // namespace quorvel::types
