// The link map model: what the reader takes out of one GNU ld map file.
// All values are immutable once built.
#pragma once

#include "quorvel/util/ascii.hpp"
#include "quorvel/util/text.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <compare>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string_view>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvel::types {

// The characters of a text, seen where they are held: either one byte per
// character, when all of them are ASCII, or one code point each.
class TextView {
public:
    TextView() = default;
    TextView(StrView chars) : p_(chars.data()), n_(chars.size()), wide_(true) {}  // NOLINT
    // ASCII bytes, seen as char (which may stand for any bytes).
    TextView(std::string_view ascii) : p_(ascii.data()), n_(ascii.size()), wide_(false) {}  // NOLINT

    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    char32_t operator[](std::size_t i) const {
        return wide_ ? static_cast<const char32_t*>(p_)[i] : static_cast<unsigned char>(static_cast<const char*>(p_)[i]);
    }
    TextView substr(std::size_t pos) const {
        return wide_ ? TextView(wideChars().substr(pos)) : TextView(asciiChars().substr(pos));
    }
    // Calls f with the characters as a StrView, or as a string_view of ASCII
    // bytes.
    template <class F>
    decltype(auto) visit(F&& f) const {
        return wide_ ? f(wideChars()) : f(asciiChars());
    }
    const void* data() const { return p_; }
    Str str() const { return visit([](auto v) { return Str(v.begin(), v.end()); }); }

    friend bool operator==(const TextView& a, const TextView& b) {
        if (a.n_ != b.n_) return false;
        for (std::size_t i = 0; i < a.n_; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    friend bool operator==(const TextView& a, StrView b) { return a == TextView(b); }

private:
    StrView wideChars() const { return StrView(static_cast<const char32_t*>(p_), n_); }
    std::string_view asciiChars() const { return std::string_view(static_cast<const char*>(p_), n_); }

    const void* p_ = nullptr;
    std::size_t n_ = 0;
    bool wide_ = false;
};

// An immutable text whose characters its copies share: copying one takes
// no more than a count. Eight bytes, so that records that hold texts stay
// small; the empty text holds nothing, a text of ASCII characters one byte
// per character.
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(StrView text);
    // A text of bytes known to be ASCII.
    static SharedText ofAscii(const unsigned char* bytes, std::size_t n);

    // Builds a text whose length is not known in advance in the memory it
    // ends in: it grows in place where it can, so that a long text costs
    // about its own size, not twice or more.
    class Builder;

    SharedText(const SharedText& o) noexcept : b_(o.b_) {
        if (b_) ++b_->refs;
    }
    SharedText(SharedText&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
    SharedText& operator=(SharedText o) noexcept {
        std::swap(b_, o.b_);
        return *this;
    }
    ~SharedText() {
        if (b_ && --b_->refs == 0) destroy(b_);
    }

    TextView view() const {
        if (!b_) return {};
        if (b_->wide) return StrView(reinterpret_cast<const char32_t*>(b_ + 1), b_->size);
        return std::string_view(reinterpret_cast<const char*>(b_ + 1), b_->size);
    }
    bool empty() const { return b_ == nullptr; }
    // Asks the processor to bring the characters into the cache.
    void prefetch() const {
#if defined(__GNUC__)
        if (b_) __builtin_prefetch(b_);
#endif
    }

    // The bytes of the block that holds n characters of `unit` bytes each
    // (1 for ASCII, 4 for code points), its header included; throws
    // std::bad_alloc past kMaxSize or past what a size_t counts.
    static std::size_t blockBytes(std::size_t n, std::size_t unit);

private:
    // A count of characters or of copies: as wide as a size_t, so that
    // only memory bounds a text, less the bit that tells a wide text.
    static constexpr unsigned kSizeBits = sizeof(std::size_t) * CHAR_BIT - 1;
    struct Block {
        std::size_t refs;  // the program reads a map on one thread
        std::size_t size : kSizeBits;
        std::size_t wide : 1;
    };
    static_assert(sizeof(Block) == 2 * sizeof(std::size_t) && sizeof(Block) % sizeof(char32_t) == 0);
    // The most characters a text holds: what its block counts.
    static constexpr std::size_t kMaxSize = (std::size_t{1} << kSizeBits) - 1;
    static Block* allocate(std::size_t n, bool wide);
    // The header of a block of n characters, made in `raw`.
    static Block* makeBlock(void* raw, std::size_t n, bool wide);
    static void destroy(Block* b) noexcept;

    Block* b_ = nullptr;
};

class SharedText::Builder {
public:
    Builder() = default;
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    ~Builder();

    // Appends ASCII bytes.
    void appendAscii(const char* bytes, std::size_t n);
    // Appends one character.
    void push_back(char32_t c);
    // The text built; the builder is empty afterwards.
    SharedText take();

private:
    // Room for `more` characters of `unit` bytes after the `size_` there are.
    void reserve(std::size_t more, std::size_t unit);
    // The block, grown or shrunk to hold `capacity` characters of `unit`
    // bytes each; unchanged when that fails.
    void regrow(std::size_t capacity, std::size_t unit);
    void widen();
    unsigned char* chars() { return reinterpret_cast<unsigned char*>(b_ + 1); }

    Block* b_ = nullptr;  // the block, its header filled in by take()
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool wide_ = false;
};

namespace detail {

// An integer in eight bytes: a value in [0, 2^63), which sizes and
// addresses nearly always are, is held in place; any other in an unbounded
// integer of its own. The lowest bit tells which: set for a value in place
// (shifted up by one), clear for the address of the unbounded integer.
class CompactInteger {
public:
    CompactInteger() = default;
    explicit CompactInteger(const Integer& v);
    static CompactInteger ofWord(std::uint64_t w) {
        if (w >> 63) return CompactInteger(Integer(w));
        CompactInteger c;
        c.bits_ = (w << 1) | 1;
        return c;
    }
    CompactInteger(const CompactInteger& o) : bits_(o.big() ? own(*o.big()) : o.bits_) {}
    CompactInteger(CompactInteger&& o) noexcept : bits_(std::exchange(o.bits_, 1)) {}
    CompactInteger& operator=(CompactInteger o) noexcept {
        std::swap(bits_, o.bits_);
        return *this;
    }
    ~CompactInteger() { delete big(); }

    Integer value() const { return big() ? *big() : Integer(bits_ >> 1); }
    // The value as a signed machine word, when it fits one.
    bool toWord(std::int64_t& w) const {
        if (big()) return false;
        w = static_cast<std::int64_t>(bits_ >> 1);
        return true;
    }

private:
    const Integer* big() const {
        return (bits_ & 1) ? nullptr : reinterpret_cast<const Integer*>(static_cast<std::uintptr_t>(bits_));
    }
    static std::uint64_t own(const Integer& v) {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(new Integer(v)));
    }

    std::uint64_t bits_ = 1;  // zero, in place
};

}  // namespace detail

// A text of up to fifteen ASCII characters held in place, in sixteen bytes;
// a longer one, or one of other characters, as a SharedText. A view of a
// text held in place lasts as long as the value it was taken from.
class ShortText {
public:
    static constexpr std::size_t kInPlace = 15;

    ShortText() noexcept = default;
    explicit ShortText(StrView text) {
        if (text.size() <= kInPlace && std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; })) {
            std::copy(text.begin(), text.end(), bytes_);
            n_ = static_cast<std::uint8_t>(text.size());
        } else {
            holdShared(SharedText(text));
        }
    }
    // The text of bytes known to be ASCII.
    static ShortText ofAscii(const unsigned char* bytes, std::size_t n) {
        ShortText t;
        if (n <= kInPlace) {
            if (n > 0) std::memcpy(t.bytes_, bytes, n);
            t.n_ = static_cast<std::uint8_t>(n);
        } else {
            t.holdShared(SharedText::ofAscii(bytes, n));
        }
        return t;
    }

    // The text of a shared text: in place when it is short enough. A text
    // held one byte a character is all ASCII.
    static ShortText of(SharedText text) {
        return text.view().visit([&text](auto chars) {
            if constexpr (std::is_same_v<decltype(chars), std::string_view>)
                if (chars.size() <= kInPlace)
                    return ofAscii(reinterpret_cast<const unsigned char*>(chars.data()), chars.size());
            ShortText t;
            t.holdShared(std::move(text));
            return t;
        });
    }

    ShortText(const ShortText& o) : n_(o.n_) {
        if (o.shared())
            ::new (static_cast<void*>(bytes_)) SharedText(o.sharedText());
        else
            std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    }
    ShortText(ShortText&& o) noexcept : n_(o.n_) {
        if (o.shared())
            ::new (static_cast<void*>(bytes_)) SharedText(std::move(o.sharedText()));
        else
            std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    }
    ShortText& operator=(ShortText o) noexcept {
        this->~ShortText();
        ::new (static_cast<void*>(this)) ShortText(std::move(o));
        return *this;
    }
    ~ShortText() {
        if (shared()) sharedText().~SharedText();
    }

    TextView view() const {
        if (shared()) return sharedText().view();
        return std::string_view(reinterpret_cast<const char*>(bytes_), n_);
    }
    void prefetch() const {
        if (shared()) sharedText().prefetch();
    }

private:
    static constexpr std::uint8_t kShared = 0xFF;
    bool shared() const { return n_ == kShared; }
    void holdShared(SharedText t) {
        ::new (static_cast<void*>(bytes_)) SharedText(std::move(t));
        n_ = kShared;
    }
    SharedText& sharedText() { return *std::launder(reinterpret_cast<SharedText*>(bytes_)); }
    const SharedText& sharedText() const { return *std::launder(reinterpret_cast<const SharedText*>(bytes_)); }

    alignas(SharedText) unsigned char bytes_[kInPlace] = {};
    std::uint8_t n_ = 0;  // the length held in place, or kShared
};
static_assert(sizeof(SharedText) <= ShortText::kInPlace);

namespace detail {

// One of a few alternatives (its tag) with up to two texts: the shape that a
// section's name and a section's origin share. `First` holds the first text.
template <class TagType, class First>
class TaggedTexts {
public:
    using Tag = TagType;

    Tag tag() const { return tag_; }
    TextView first() const { return first_.view(); }
    TextView second() const { return second_.view(); }

protected:
    TaggedTexts(Tag tag, First first, SharedText second)
        : first_(std::move(first)), second_(std::move(second)), tag_(tag) {}

    First first_;
    SharedText second_;
    Tag tag_;
};

enum class SectionNameTag : std::uint8_t { Text, Data, Bss, Rodata, Common, Primary, Other };
enum class ObjectNameTag : std::uint8_t { Object, LibraryObj };

}  // namespace detail

// A section's kind and name. Tags in declaration order. The first text is
// the one text of Text/Data/Bss/Rodata/Primary and the first of Other,
// empty for Common; the second is that of Other, empty otherwise. Most
// names are short: the first text is held in place when it can be.
class SectionName : public detail::TaggedTexts<detail::SectionNameTag, ShortText> {
public:
    // Asks the processor to bring the first text into the cache.
    void prefetch() const { first_.prefetch(); }

    static SectionName make(Tag tag, StrView first = {}, StrView second = {}) {
        return SectionName(tag, ShortText(first), SharedText(second));
    }
    static SectionName make(Tag tag, ShortText first, SharedText second = {}) {
        return SectionName(tag, std::move(first), std::move(second));
    }

protected:
    using TaggedTexts::TaggedTexts;
};

// The kinds of section that a map names by a word after a dot: their tag,
// and their name with the dot (".text"), which is both the literal of the
// primary output section of that kind and the display name of an input
// section of the kind without a suffix. In tag order, which is also the
// order in which the section-name parser tries their words.
struct SectionKind {
    SectionName::Tag tag;
    util::AsciiLiteral dotted;

    // The kind word, "text" for .text.
    constexpr std::string_view wordBytes() const { return dotted.bytes().substr(1); }
    constexpr StrView word() const { return dotted.chars().substr(1); }
};
inline constexpr SectionKind kSectionKinds[] = {
    {SectionName::Tag::Text, ".text"},
    {SectionName::Tag::Data, ".data"},
    {SectionName::Tag::Bss, ".bss"},
    {SectionName::Tag::Rodata, ".rodata"},
};
constexpr const SectionKind& sectionKind(SectionName::Tag tag) { return kSectionKinds[static_cast<std::size_t>(tag)]; }
static_assert(sectionKind(SectionName::Tag::Text).tag == SectionName::Tag::Text &&
              sectionKind(SectionName::Tag::Data).tag == SectionName::Tag::Data &&
              sectionKind(SectionName::Tag::Bss).tag == SectionName::Tag::Bss &&
              sectionKind(SectionName::Tag::Rodata).tag == SectionName::Tag::Rodata);

// The primary output sections of those kinds, in the order a map holds them.
inline constexpr SectionName::Tag kPrimaryOrder[] = {SectionName::Tag::Text, SectionName::Tag::Rodata,
                                                     SectionName::Tag::Data, SectionName::Tag::Bss};

// The name of the common-symbol pseudo-section on an input-section line,
// and its display name (which is also the form of the alternative).
inline constexpr util::AsciiLiteral kCommonWord = "COMMON";
inline constexpr util::AsciiLiteral kCommonName = "Common";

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
class ObjectName : public detail::TaggedTexts<detail::ObjectNameTag, SharedText> {
public:
    static ObjectName make(Tag tag, SharedText first, SharedText second = {}) {
        return ObjectName(tag, std::move(first), std::move(second));
    }

protected:
    using TaggedTexts::TaggedTexts;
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
    Symbol(StrView symname, const Integer& symsize, StrView file)
        : symname_(symname), symsize_(symsize), file_(file) {}
    Symbol(SharedText symname, detail::CompactInteger symsize, SharedText file)
        : symname_(std::move(symname)), symsize_(std::move(symsize)), file_(std::move(file)) {}
    TextView symname() const { return symname_.view(); }
    Integer symsize() const { return symsize_.value(); }
    TextView file() const { return file_.view(); }

private:
    SharedText symname_;
    detail::CompactInteger symsize_;
    SharedText file_;
};

// A list of sections that grows in blocks: adding to a long list never
// moves what it holds, and takes no more memory than the sections need
// (a map can name hundreds of thousands of them).
class SectionList {
    static constexpr std::size_t kBlockBits = 11;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;

public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = Section;
        using difference_type = std::ptrdiff_t;
        using pointer = const Section*;
        using reference = const Section&;

        const_iterator() = default;
        const_iterator(const SectionList* list, std::size_t i) : list_(list), i_(i) {}
        reference operator*() const { return (*list_)[i_]; }
        pointer operator->() const { return &(*list_)[i_]; }
        reference operator[](difference_type n) const { return (*list_)[i_ + n]; }
        const_iterator& operator++() { ++i_; return *this; }
        const_iterator operator++(int) { const_iterator t = *this; ++i_; return t; }
        const_iterator& operator--() { --i_; return *this; }
        const_iterator operator--(int) { const_iterator t = *this; --i_; return t; }
        const_iterator& operator+=(difference_type n) { i_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { i_ -= n; return *this; }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.i_ <=> b.i_; }

    private:
        const SectionList* list_ = nullptr;
        std::size_t i_ = 0;
    };
    using iterator = const_iterator;
    using value_type = Section;
    using size_type = std::size_t;

    SectionList() = default;
    // These delegate, so that what was built is released when a copy fails.
    SectionList(std::vector<Section> sections) : SectionList() {  // NOLINT: a vector is a list too
        for (Section& s : sections) push_back(std::move(s));
    }
    SectionList(std::initializer_list<Section> sections) : SectionList() {
        for (const Section& s : sections) push_back(s);
    }
    SectionList(const SectionList& o) : SectionList() {
        for (const Section& s : o) push_back(s);
    }
    SectionList(SectionList&& o) noexcept
        : blocks_(std::move(o.blocks_)), size_(std::exchange(o.size_, 0)) {}
    SectionList& operator=(SectionList o) noexcept {
        std::swap(blocks_, o.blocks_);
        std::swap(size_, o.size_);
        return *this;
    }
    ~SectionList();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Section& operator[](std::size_t i) const { return blocks_[i >> kBlockBits][i & (kBlockSize - 1)]; }
    Section& operator[](std::size_t i) { return blocks_[i >> kBlockBits][i & (kBlockSize - 1)]; }
    const Section& back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

    template <class... Args>
    Section& emplace_back(Args&&... args) {
        if ((size_ & (kBlockSize - 1)) == 0 && (size_ >> kBlockBits) == blocks_.size()) addBlock();
        Section* at = &blocks_[size_ >> kBlockBits][size_ & (kBlockSize - 1)];
        ::new (static_cast<void*>(at)) Section(std::forward<Args>(args)...);
        ++size_;
        return *at;
    }
    void push_back(Section s) { emplace_back(std::move(s)); }

private:
    void addBlock();

    std::vector<Section*> blocks_;  // each of kBlockSize places, the first size_ in use
    std::size_t size_ = 0;
};

class LinkMapFile {
public:
    LinkMapFile(std::vector<Symbol> commonsyms, SectionList discarded, SectionList sections)
        : commonsyms_(std::move(commonsyms)), discarded_(std::move(discarded)),
          sections_(std::move(sections)) {}
    const std::vector<Symbol>& commonsyms() const { return commonsyms_; }
    const SectionList& discarded() const { return discarded_; }
    const SectionList& sections() const { return sections_; }

private:
    std::vector<Symbol> commonsyms_;
    SectionList discarded_;
    SectionList sections_;
};

// The path of an object: the text of Object, the first text of LibraryObj.
inline TextView objectpath(const ObjectName& o) { return o.first(); }

// The display name of a section name: the first text followed by the
// second, each a view of the name's own texts or of a constant.
struct DisplayName {
    TextView first, second;
    std::size_t size() const { return first.size() + second.size(); }
};
inline DisplayName displayName(const SectionName& n) {
    using Tag = SectionName::Tag;
    switch (n.tag()) {
        case Tag::Text:
        case Tag::Data:
        case Tag::Bss:
        case Tag::Rodata:
            if (n.first().empty()) return {sectionKind(n.tag()).dotted.bytes(), {}};
            return {n.first(), {}};
        case Tag::Common: return {kCommonName.bytes(), {}};
        case Tag::Primary: return {n.first(), {}};
        case Tag::Other: return {n.first(), n.second()};
    }
    return {};
}

// The display name under which the report lists a section, as a text.
Str ppSectionName(const SectionName& n);

}  // namespace quorvel::types
