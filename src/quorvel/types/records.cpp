#include "quorvel/types/records.hpp"

#include <cstdlib>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace quorvel::types {

std::size_t SharedText::blockBytes(std::size_t n, std::size_t unit) {
    if (n > kMaxSize || n > (SIZE_MAX - sizeof(Block)) / unit) throw std::bad_alloc();
    return sizeof(Block) + n * unit;
}

SharedText::Block* SharedText::allocate(std::size_t n, bool wide) {
    void* raw = std::malloc(blockBytes(n, wide ? sizeof(char32_t) : 1));
    if (!raw) throw std::bad_alloc();
    return makeBlock(raw, n, wide);
}

SharedText::Block* SharedText::makeBlock(void* raw, std::size_t n, bool wide) {
    Block* b = new (raw) Block;
    b->refs = 1;
    b->size = n;
    b->wide = wide;
    return b;
}

void SharedText::destroy(Block* b) noexcept {
    b->~Block();
    std::free(static_cast<void*>(b));
}

SharedText::Builder::~Builder() { std::free(static_cast<void*>(b_)); }

void SharedText::Builder::regrow(std::size_t capacity, std::size_t unit) {
    // realloc moves a large block by remapping its pages, not by copying
    // them into a second one.
    void* raw = std::realloc(static_cast<void*>(b_), blockBytes(capacity, unit));
    if (!raw) throw std::bad_alloc();
    b_ = static_cast<Block*>(raw);
    capacity_ = capacity;
}

void SharedText::Builder::reserve(std::size_t more, std::size_t unit) {
    if (more > kMaxSize - size_) throw std::bad_alloc();
    const std::size_t want = size_ + more;
    if (want <= capacity_) return;
    regrow(std::max(want, std::min<std::size_t>(std::max<std::size_t>(2 * capacity_, 64), kMaxSize)), unit);
}

void SharedText::Builder::appendAscii(const char* bytes, std::size_t n) {
    if (n == 0) return;
    if (wide_) {
        reserve(n, sizeof(char32_t));
        std::copy(bytes, bytes + n, reinterpret_cast<char32_t*>(chars()) + size_);
    } else {
        reserve(n, 1);
        std::memcpy(chars() + size_, bytes, n);
    }
    size_ += n;
}

void SharedText::Builder::widen() {
    // The characters so far become code points, last first, in place.
    regrow(std::max<std::size_t>(capacity_, 1), sizeof(char32_t));
    auto* wide = reinterpret_cast<char32_t*>(chars());
    for (std::size_t i = size_; i-- > 0;) wide[i] = chars()[i];
    wide_ = true;
}

void SharedText::Builder::push_back(char32_t c) {
    if (c >= 0x80 && !wide_) widen();
    if (wide_) {
        reserve(1, sizeof(char32_t));
        reinterpret_cast<char32_t*>(chars())[size_++] = c;
    } else {
        const char b = static_cast<char>(c);
        appendAscii(&b, 1);
    }
}

SharedText SharedText::Builder::take() {
    SharedText t;
    if (size_ == 0) return t;
    // Shrunk to its size where that can be done; kept as it is otherwise.
    if (void* raw = std::realloc(static_cast<void*>(b_), blockBytes(size_, wide_ ? sizeof(char32_t) : 1)))
        b_ = static_cast<Block*>(raw);
    t.b_ = makeBlock(b_, size_, wide_);
    b_ = nullptr;
    size_ = capacity_ = 0;
    wide_ = false;
    return t;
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
