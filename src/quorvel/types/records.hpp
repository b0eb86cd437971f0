// The link map model: what the reader takes out of one GNU ld map file.
// All values are immutable once built.
#pragma once

#include "quorvel/util/text.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace quorvel::types {

namespace detail {

// A text that is mostly empty: held out of line, so that the records that
// carry one stay small.
class RareText {
public:
    RareText() = default;
    explicit RareText(Str s) : p_(s.empty() ? nullptr : std::make_unique<Str>(std::move(s))) {}
    RareText(const RareText& o) : p_(o.p_ ? std::make_unique<Str>(*o.p_) : nullptr) {}
    RareText(RareText&&) noexcept = default;
    RareText& operator=(const RareText& o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<Str>(*o.p_) : nullptr;
        return *this;
    }
    RareText& operator=(RareText&&) noexcept = default;

    const Str& get() const {
        static const Str empty;
        return p_ ? *p_ : empty;
    }

private:
    std::unique_ptr<Str> p_;
};

}  // namespace detail

// A section's kind and name. Tags in declaration order.
class SectionName {
public:
    enum class Tag { Text, Data, Bss, Rodata, Common, Primary, Other };

    Tag tag() const { return tag_; }
    // Payload: the one text of Text/Data/Bss/Rodata/Primary, the first
    // text of Other; empty for Common.
    const Str& first() const { return first_; }
    // The second text of Other; empty otherwise.
    const Str& second() const { return second_.get(); }

    static SectionName make(Tag tag, Str first = {}, Str second = {}) {
        return SectionName(tag, std::move(first), std::move(second));
    }

private:
    SectionName(Tag tag, Str first, Str second)
        : tag_(tag), first_(std::move(first)), second_(std::move(second)) {}
    Tag tag_;
    Str first_;
    detail::RareText second_;
};

// Constructors of the alternatives.
inline SectionName Text(Str s) { return SectionName::make(SectionName::Tag::Text, std::move(s)); }
inline SectionName Data(Str s) { return SectionName::make(SectionName::Tag::Data, std::move(s)); }
inline SectionName Bss(Str s) { return SectionName::make(SectionName::Tag::Bss, std::move(s)); }
inline SectionName Rodata(Str s) { return SectionName::make(SectionName::Tag::Rodata, std::move(s)); }
inline SectionName Primary(Str s) { return SectionName::make(SectionName::Tag::Primary, std::move(s)); }
inline SectionName Other(Str a, Str b) {
    return SectionName::make(SectionName::Tag::Other, std::move(a), std::move(b));
}
// The one shared value of the alternative without payload.
extern const SectionName Common;

// Where a section came from.
class ObjectName {
public:
    enum class Tag { Object, LibraryObj };

    Tag tag() const { return tag_; }
    const Str& first() const {
        static const Str empty;
        return first_ ? *first_ : empty;
    }
    const Str& second() const { return second_.get(); }

    static ObjectName make(Tag tag, Str first, Str second = {}) {
        return ObjectName(tag, share(std::move(first)), std::move(second));
    }
    // With a path text that other values may hold too (a map names the same
    // object file for many sections).
    static ObjectName make(Tag tag, std::shared_ptr<const Str> first, Str second = {}) {
        return ObjectName(tag, std::move(first), std::move(second));
    }

private:
    static std::shared_ptr<const Str> share(Str s) {
        return s.empty() ? nullptr : std::make_shared<const Str>(std::move(s));
    }
    ObjectName(Tag tag, std::shared_ptr<const Str> first, Str second)
        : tag_(tag), first_(std::move(first)), second_(std::move(second)) {}
    Tag tag_;
    std::shared_ptr<const Str> first_;  // null for the empty text
    detail::RareText second_;
};

inline ObjectName Object(Str path) { return ObjectName::make(ObjectName::Tag::Object, std::move(path)); }
inline ObjectName Object(std::shared_ptr<const Str> path) {
    return ObjectName::make(ObjectName::Tag::Object, std::move(path));
}
inline ObjectName LibraryObj(Str path, Str member) {
    return ObjectName::make(ObjectName::Tag::LibraryObj, std::move(path), std::move(member));
}

class Section {
public:
    Section(SectionName sectname, Integer addr, Integer sectsize, ObjectName object)
        : sectname_(std::move(sectname)), addr_(std::move(addr)),
          sectsize_(std::move(sectsize)), object_(std::move(object)) {}
    const SectionName& sectname() const { return sectname_; }
    const Integer& addr() const { return addr_; }
    const Integer& sectsize() const { return sectsize_; }
    const ObjectName& object() const { return object_; }

private:
    SectionName sectname_;
    Integer addr_;
    Integer sectsize_;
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
const Str& objectpath(const ObjectName& o);

// The display name under which the report lists a section.
Str ppSectionName(const SectionName& n);

}  // namespace quorvel::types
