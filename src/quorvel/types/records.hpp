// The link map model: what the reader takes out of one GNU ld map file.
// All values are immutable once built.
#pragma once

#include "quorvel/util/text.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace quorvel::types {

// An immutable text whose characters its copies share: copying one takes
// no more than a count. Eight bytes, so that records that hold texts stay
// small; the empty text holds nothing.
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(StrView text);
    // A text of the given bytes, each taken as the character of that code
    // (as ASCII and Latin-1 bytes are).
    static SharedText ofBytes(const unsigned char* bytes, std::size_t n);

    SharedText(const SharedText& o) noexcept : b_(o.b_) {
        if (b_) b_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    SharedText(SharedText&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
    SharedText& operator=(SharedText o) noexcept {
        std::swap(b_, o.b_);
        return *this;
    }
    ~SharedText() {
        if (b_ && b_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(b_);
    }

    StrView view() const { return b_ ? StrView(chars(b_), b_->size) : StrView(); }
    bool empty() const { return b_ == nullptr; }

private:
    struct Block {
        std::atomic<std::uint32_t> refs;
        std::uint32_t size;
    };
    static char32_t* chars(Block* b) { return reinterpret_cast<char32_t*>(b + 1); }
    static Block* allocate(std::size_t n);
    static void destroy(Block* b) noexcept;

    Block* b_ = nullptr;
};

namespace detail {

// An integer held in one machine word when it lies in [0, 2^64), which
// sizes and addresses nearly always do, and in an unbounded one otherwise.
class CompactInteger {
public:
    CompactInteger() = default;
    explicit CompactInteger(const Integer& v);
    static CompactInteger ofWord(std::uint64_t w) {
        CompactInteger c;
        c.word_ = w;
        return c;
    }
    CompactInteger(const CompactInteger& o)
        : word_(o.word_), big_(o.big_ ? std::make_unique<Integer>(*o.big_) : nullptr) {}
    CompactInteger(CompactInteger&&) noexcept = default;
    CompactInteger& operator=(const CompactInteger& o) {
        if (this != &o) *this = CompactInteger(o);
        return *this;
    }
    CompactInteger& operator=(CompactInteger&&) noexcept = default;

    Integer value() const { return big_ ? *big_ : Integer(word_); }
    // The value as a signed machine word, when it fits one.
    bool toWord(std::int64_t& w) const {
        if (big_ || word_ > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        w = static_cast<std::int64_t>(word_);
        return true;
    }

private:
    std::uint64_t word_ = 0;       // the value, when big_ is null
    std::unique_ptr<Integer> big_;
};

}  // namespace detail

// A section's kind and name. Tags in declaration order.
class SectionName {
public:
    enum class Tag : std::uint8_t { Text, Data, Bss, Rodata, Common, Primary, Other };

    Tag tag() const { return tag_; }
    // Payload: the one text of Text/Data/Bss/Rodata/Primary, the first
    // text of Other; empty for Common.
    StrView first() const { return first_.view(); }
    // The second text of Other; empty otherwise.
    StrView second() const { return second_.view(); }

    static SectionName make(Tag tag, StrView first = {}, StrView second = {}) {
        return SectionName(tag, SharedText(first), SharedText(second));
    }
    static SectionName make(Tag tag, SharedText first, SharedText second = {}) {
        return SectionName(tag, std::move(first), std::move(second));
    }

private:
    SectionName(Tag tag, SharedText first, SharedText second)
        : first_(std::move(first)), second_(std::move(second)), tag_(tag) {}
    SharedText first_;
    SharedText second_;
    Tag tag_;
};

// Constructors of the alternatives.
inline SectionName Text(StrView s) { return SectionName::make(SectionName::Tag::Text, s); }
inline SectionName Data(StrView s) { return SectionName::make(SectionName::Tag::Data, s); }
inline SectionName Bss(StrView s) { return SectionName::make(SectionName::Tag::Bss, s); }
inline SectionName Rodata(StrView s) { return SectionName::make(SectionName::Tag::Rodata, s); }
inline SectionName Primary(StrView s) { return SectionName::make(SectionName::Tag::Primary, s); }
inline SectionName Other(StrView a, StrView b) { return SectionName::make(SectionName::Tag::Other, a, b); }
// The one shared value of the alternative without payload.
extern const SectionName Common;

// Where a section came from.
class ObjectName {
public:
    enum class Tag : std::uint8_t { Object, LibraryObj };

    Tag tag() const { return tag_; }
    StrView first() const { return first_.view(); }
    StrView second() const { return second_.view(); }

    static ObjectName make(Tag tag, SharedText first, SharedText second = {}) {
        return ObjectName(tag, std::move(first), std::move(second));
    }

private:
    ObjectName(Tag tag, SharedText first, SharedText second)
        : first_(std::move(first)), second_(std::move(second)), tag_(tag) {}
    SharedText first_;
    SharedText second_;
    Tag tag_;
};

inline ObjectName Object(StrView path) { return ObjectName::make(ObjectName::Tag::Object, SharedText(path)); }
// With a path text that other values may hold too (a map names the same
// object file for many sections).
inline ObjectName Object(SharedText path) { return ObjectName::make(ObjectName::Tag::Object, std::move(path)); }
inline ObjectName LibraryObj(StrView path, StrView member) {
    return ObjectName::make(ObjectName::Tag::LibraryObj, SharedText(path), SharedText(member));
}

class Section {
public:
    Section(SectionName sectname, const Integer& addr, const Integer& sectsize, ObjectName object)
        : sectname_(std::move(sectname)), addr_(addr), sectsize_(sectsize), object_(std::move(object)) {}
    Section(SectionName sectname, detail::CompactInteger addr, detail::CompactInteger sectsize,
            ObjectName object)
        : sectname_(std::move(sectname)), addr_(std::move(addr)), sectsize_(std::move(sectsize)),
          object_(std::move(object)) {}
    const SectionName& sectname() const { return sectname_; }
    Integer addr() const { return addr_.value(); }
    Integer sectsize() const { return sectsize_.value(); }
    // The size as a signed machine word, when it fits one.
    bool sectsizeWord(std::int64_t& w) const { return sectsize_.toWord(w); }
    const ObjectName& object() const { return object_; }

private:
    SectionName sectname_;
    detail::CompactInteger addr_;
    detail::CompactInteger sectsize_;
    ObjectName object_;
};

class Symbol {
public:
    Symbol(Str symname, Integer symsize, Str file)
        : symname_(std::move(symname)), symsize_(std::move(symsize)), file_(std::move(file)) {}
    const Str& symname() const { return symname_; }
    const Integer& symsize() const { return symsize_; }
    const Str& file() const { return file_; }

private:
    Str symname_;
    Integer symsize_;
    Str file_;
};

class LinkMapFile {
public:
    LinkMapFile(std::vector<Symbol> commonsyms, std::vector<Section> discarded,
                std::vector<Section> sections)
        : commonsyms_(std::move(commonsyms)), discarded_(std::move(discarded)),
          sections_(std::move(sections)) {}
    const std::vector<Symbol>& commonsyms() const { return commonsyms_; }
    const std::vector<Section>& discarded() const { return discarded_; }
    const std::vector<Section>& sections() const { return sections_; }

private:
    std::vector<Symbol> commonsyms_;
    std::vector<Section> discarded_;
    std::vector<Section> sections_;
};

// The path of an object: the text of Object, the first text of LibraryObj.
StrView objectpath(const ObjectName& o);

// The display name under which the report lists a section.
Str ppSectionName(const SectionName& n);

}  // namespace quorvel::types
