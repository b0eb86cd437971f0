#include "quorvel/types/records.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace quorvel::types {

SharedText::Block* SharedText::allocate(std::size_t n, bool wide) {
    const std::size_t unit = wide ? sizeof(char32_t) : 1;
    if (n >= (std::size_t{1} << 31) || n > (SIZE_MAX - sizeof(Block)) / unit) throw std::bad_alloc();
    void* raw = ::operator new(sizeof(Block) + n * unit);
    Block* b = new (raw) Block;
    b->refs.store(1, std::memory_order_relaxed);
    b->size = static_cast<std::uint32_t>(n);
    b->wide = wide;
    return b;
}

void SharedText::destroy(Block* b) noexcept {
    b->~Block();
    ::operator delete(static_cast<void*>(b));
}

SharedText::SharedText(StrView text) {
    if (text.empty()) return;
    const bool wide = std::any_of(text.begin(), text.end(), [](char32_t c) { return c >= 0x80; });
    b_ = allocate(text.size(), wide);
    if (wide)
        std::copy(text.begin(), text.end(), reinterpret_cast<char32_t*>(b_ + 1));
    else
        std::copy(text.begin(), text.end(), reinterpret_cast<char*>(b_ + 1));
}

SharedText SharedText::ofAscii(const unsigned char* bytes, std::size_t n) {
    assert(std::none_of(bytes, bytes + n, [](unsigned char c) { return c >= 0x80; }));
    SharedText t;
    if (n == 0) return t;
    t.b_ = allocate(n, false);
    std::memcpy(static_cast<void*>(t.b_ + 1), bytes, n);
    return t;
}

namespace detail {

CompactInteger::CompactInteger(const Integer& v) {
    static_assert(alignof(Integer) >= 2, "the lowest bit of an integer's address must be free");
    if (v >= 0 && v < (Integer(1) << 63))
        bits_ = (v.convert_to<std::uint64_t>() << 1) | 1;
    else
        bits_ = own(v);
}

}  // namespace detail

SectionList::~SectionList() {
    for (std::size_t i = 0; i < size_; ++i) (*this)[i].~Section();
    for (Section* b : blocks_) std::allocator<Section>().deallocate(b, kBlockSize);
}

void SectionList::addBlock() {
    // Room for the block's pointer first, so that nothing leaks when that
    // fails.
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 1);
    blocks_.push_back(std::allocator<Section>().allocate(kBlockSize));
}

const SectionName Common = SectionName::make(SectionName::Tag::Common);

Str ppSectionName(const SectionName& n) {
    const DisplayName name = displayName(n);
    return name.first.str() + name.second.str();
}

}  // namespace quorvel::types
