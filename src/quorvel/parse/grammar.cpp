#include "quorvel/parse/grammar.hpp"

#include "quorvel/parse/fast.hpp"

#include <cassert>


namespace quorvel::parse {

using types::Section;
using types::SectionName;
using types::Symbol;

namespace {

// The headings and line starts that the map's structure is found by.
constexpr util::AsciiLiteral kArchiveHeading = "Archive member included because of file (symbol)";
constexpr util::AsciiLiteral kSymbolTableHeading = "Common symbol";
constexpr util::AsciiLiteral kDiscardedHeading = "Discarded input sections";
constexpr util::AsciiLiteral kLoad = "LOAD";

// A search that passes over every line whose first byte differs from the
// literal's.
constexpr detail::FirstByteIsNot startsUnlike(const util::AsciiLiteral& lit) { return {lit.bytes().front()}; }

// A run of characters of p (as many; with One, as many1), put where Chars
// puts them.
template <class P, class Chars, bool One = false>
using CharRun = Repetition<P, Chars, One>;

// The end of a sequence that yields with `return x`: its success carries a
// blank error.
template <class T>
Reply<T> yield(Sequence& q, T value) {
    Reply<T> r = q.done(std::move(value));
    r.error = blankAt(r.state);
    return r;
}

struct SectionWordChar {
    Reply<char32_t> operator()(const State& s) const {
        return parserPlus(alphaNum(), char_(kSectionWordExtra.chars().front()))(s);
    }
};

struct SectionSuffixChar {
    Reply<char32_t> operator()(const State& s) const {
        return parserPlus(alphaNum(), oneOf(kSectionSuffixExtra.chars()))(s);
    }
};

// A dot and suffix characters.
template <class Chars>
struct DotSuffix {
    using Value = CharsValue<Chars>;
    QUORVEL_TAKES_OVER(Value) {
        Sequence q(std::move(s));
        if (!q(char_(U'.'))) return q.fail<Value>();
        auto chars = q(CharRun<SectionSuffixChar, Chars>{});
        if (!chars) return q.fail<Value>();
        return q.done(std::move(*chars));
    }
};

// A single space: the empty suffix.
template <class Chars>
struct SpaceSuffix {
    using Value = CharsValue<Chars>;
    QUORVEL_TAKES_OVER(Value) {
        Sequence q(std::move(s));
        if (!q(char_(U' '))) return q.fail<Value>();
        return yield(q, Value());
    }
};

// The rest of a name after its first part.
template <class Chars>
struct ParseSectionSuffix {
    using Value = CharsValue<Chars>;
    QUORVEL_TAKES_OVER(Value) { return handOver(parserPlus(DotSuffix<Chars>{}, SpaceSuffix<Chars>{}), std::move(s)); }
};

// The value of a name from its texts; with the texts dropped, its tag.
SectionName nameOf(SectionName::Tag tag, types::SharedText first) {
    return SectionName::make(tag, types::ShortText::of(std::move(first)));
}
SectionName nameOf(SectionName::Tag tag, Unit) { return SectionName::make(tag); }
SectionName otherOf(types::SharedText word, types::SharedText suffix) {
    return SectionName::make(SectionName::Tag::Other, types::ShortText::of(std::move(word)), std::move(suffix));
}
SectionName otherOf(Unit, Unit) { return SectionName::make(SectionName::Tag::Other); }

// A kind word, then a suffix.
template <class Chars>
struct KindWord {
    const types::SectionKind& kind;
    QUORVEL_TAKES_OVER(SectionName) {
        Sequence q(std::move(s));
        if (!q(string_(kind.word()))) return q.fail<SectionName>();
        auto suffix = q(ParseSectionSuffix<Chars>{});
        if (!suffix) return q.fail<SectionName>();
        return yield(q, nameOf(kind.tag, std::move(*suffix)));
    }
};

// A kind word and its suffix, undone as a whole when it fails.
template <class Chars>
struct ParseKindSectionName {
    const types::SectionKind& kind;
    QUORVEL_TAKES_OVER(SectionName) { return handOver(try_(KindWord<Chars>{kind}), std::move(s)); }
};

template <class Chars>
struct ParseOtherSectionName {
    QUORVEL_TAKES_OVER(SectionName) {
        Sequence q(std::move(s));
        auto word = q(CharRun<SectionWordChar, Chars, true>{});
        if (!word) return q.fail<SectionName>();
        auto suffix = q(ParseSectionSuffix<Chars>{});
        if (!suffix) return q.fail<SectionName>();
        return yield(q, otherOf(std::move(*word), std::move(*suffix)));
    }
};

template <class Chars>
struct ParseDottedSectionName {
    QUORVEL_TAKES_OVER(SectionName) {
        using types::kSectionKinds;
        static_assert(std::size(kSectionKinds) == 4);
        return handOver(parserPlus(ParseKindSectionName<Chars>{kSectionKinds[0]},
                                   ParseKindSectionName<Chars>{kSectionKinds[1]},
                                   ParseKindSectionName<Chars>{kSectionKinds[2]},
                                   ParseKindSectionName<Chars>{kSectionKinds[3]}, ParseOtherSectionName<Chars>{}),
                        std::move(s));
    }
};

struct CommonSectionName {
    QUORVEL_TAKES_OVER(SectionName) {
        Sequence q(std::move(s));
        if (!q(string_(types::kCommonWord.chars()))) return q.fail<SectionName>();
        return yield(q, types::Common);
    }
};

template <class Chars>
struct DottedName {
    QUORVEL_TAKES_OVER(SectionName) {
        Sequence q(std::move(s));
        if (!q(char_(U'.'))) return q.fail<SectionName>();
        auto name = q(ParseDottedSectionName<Chars>{});
        if (!name) return q.fail<SectionName>();
        return q.done(std::move(*name));
    }
};

// A number at the start of a line after whitespace, then the literal of a
// size before relaxation.
struct ParseRelaxedSizeLine {
    QUORVEL_TAKES_OVER(Unit) {
        Sequence q(std::move(s));
        if (!q(spaces) || !q(skipHex) || !q(spaces) || !q(string_(kRelaxedSize.chars())) ||
            !q(skipLine))
            return q.fail<Unit>();
        return q.done(Unit{});
    }
};

// A line that begins, after whitespace, with a number.
struct ParseAddressLine {
    QUORVEL_TAKES_OVER(Unit) {
        Sequence q(std::move(s));
        if (!q(spaces) || !q(skipHex) || !q(skipLine)) return q.fail<Unit>();
        return q.done(Unit{});
    }
};

struct ParseFillLine {
    QUORVEL_TAKES_OVER(Unit) {
        Sequence q(std::move(s));
        if (!q(string_(kFillLine.chars())) || !q(skipLine)) return q.fail<Unit>();
        return q.done(Unit{});
    }
};

// " *(" ... ")" and the rest of the line, put where Chars puts them.
template <class Chars>
struct StarSection {
    using Value = CharsValue<Chars>;
    QUORVEL_TAKES_OVER(Value) {
        Sequence q(std::move(s));
        if (!q(string_(kStarLine.chars())) || !q(skipMany(noneOf(kStarLineEnd.chars())))) return q.fail<Value>();
        auto rest = q(LineOf<Chars>{});
        if (!rest) return q.fail<Value>();
        return q.done(std::move(*rest));
    }
};
using StarLine = StarSection<DropChars>;

const auto cruftLine = parserPlus(try_(ParseRelaxedSizeLine{}), try_(ParseAddressLine{}),
                                  try_(StarLine{}), try_(ParseFillLine{}));

struct SymbolTableHeading {
    QUORVEL_TAKES_OVER(Unit) {
        Sequence q(std::move(s));
        if (!q(string_(kSymbolTableHeading.chars())) || !q(spaces) || !q(string_(U"size")) || !q(spaces) ||
            !q(string_(U"file")) || !q(spaces))
            return q.fail<Unit>();
        return q.done(Unit{});
    }
};
constexpr SymbolTableHeading symbolTableHeading{};

const auto skipStarLines = skipMany(try_(StarLine{}));

// The name on an input-section line, its texts put where Chars puts them.
template <class Chars>
struct SectionNameOf {
    QUORVEL_TAKES_OVER(SectionName) {
        return handOver(label(parserPlus(CommonSectionName{}, DottedName<Chars>{}), U"section name"), std::move(s));
    }
};

// The characters of the texts that a parser keeps, and of those it drops.
template <bool Keep>
using KeptChars = std::conditional_t<Keep, TextChars, DropChars>;
template <bool Keep>
using KeptDigits = std::conditional_t<Keep, hex::Accumulator, DropDigits>;

// A row of the common-symbol table read character by character, with no
// fast path; without Keep, it is read and dropped.
template <bool Keep>
struct ExactSymbol {
    using Value = std::conditional_t<Keep, Symbol, Unit>;

    // Whether the row parser consumes at s: a row begins with a character
    // that is not whitespace.
    static bool startsAt(const State& s) {
        std::uint32_t w;
        const char32_t c = s.input.peek(w);
        return c != kEndOfInput && !isSpace(c);
    }

    QUORVEL_TAKES_OVER(Value) {
        Sequence q(std::move(s));
        auto name = q(CharRun<Nonspace, KeptChars<Keep>, true>{});
        if (!name || !q(spaces)) return q.fail<Value>();
        auto size = q(ParseHexOf<KeptDigits<Keep>>{});
        if (!size || !q(spaces)) return q.fail<Value>();
        auto file = q(LineOf<KeptChars<Keep>>{});
        if (!file) return q.fail<Value>();
        if constexpr (Keep)
            return q.done(Symbol(std::move(*name), types::detail::CompactInteger(*size), std::move(*file)));
        else
            return q.done(Unit{});
    }
};

// An input-section line read character by character, with no fast path;
// without Keep, it is read and dropped.
template <bool Keep>
struct ExactSection {
    using Value = std::conditional_t<Keep, Section, Unit>;

    // Whether the section parser consumes at s: a section line begins with
    // a space.
    static bool startsAt(const State& s) {
        std::uint32_t w;
        return s.input.peek(w) == U' ';
    }

    QUORVEL_TAKES_OVER(Value) {
        Sequence q(std::move(s));
        if (!q(char_(U' '))) return q.fail<Value>();
        auto name = q(SectionNameOf<KeptChars<Keep>>{});
        if (!name || !q(spaces)) return q.fail<Value>();
        auto addr = q(ParseHexOf<KeptDigits<Keep>>{});
        if (!addr || !q(spaces)) return q.fail<Value>();
        auto size = q(ParseHexOf<KeptDigits<Keep>>{});
        if (!size || !q(spaces)) return q.fail<Value>();
        auto object = q(LineOf<KeptChars<Keep>>{});
        if (!object || !q(parsePostSectionCruft)) return q.fail<Value>();
        if constexpr (Keep)
            return yield(q, Section(std::move(*name), types::detail::CompactInteger(*addr),
                                    types::detail::CompactInteger(*size), types::Object(std::move(*object))));
        else
            return yield(q, Unit{});
    }
};

// "Discarded input sections", the rest of its line, and the next line, put
// where Chars puts it.
template <class Chars>
struct DiscardedHeading {
    using Value = CharsValue<Chars>;
    QUORVEL_TAKES_OVER(Value) {
        Sequence q(std::move(s));
        if (!q(string_(kDiscardedHeading.chars())) || !q(skipLine)) return q.fail<Value>();
        auto next = q(LineOf<Chars>{});
        if (!next) return q.fail<Value>();
        return q.done(std::move(*next));
    }
};

template <class Chars>
struct DiscardedInputHeader {
    using Value = CharsValue<Chars>;
    QUORVEL_TAKES_OVER(Value) {
        // No backtracking: a line that begins like the heading and goes on
        // otherwise ends the reading.
        return detail::GarbageSearch<DiscardedHeading<Chars>, detail::FirstByteIsNot, false>{
            {}, startsUnlike(kDiscardedHeading)}(std::move(s));
    }
};

// "LOAD" and the rest of its line, put where Chars puts it.
template <class Chars>
struct LoadLine {
    using Value = CharsValue<Chars>;
    QUORVEL_TAKES_OVER(Value) {
        Sequence q(std::move(s));
        if (!q(string_(kLoad.chars()))) return q.fail<Value>();
        auto rest = q(LineOf<Chars>{});
        if (!rest) return q.fail<Value>();
        return q.done(std::move(*rest));
    }
};

}  // namespace

Reply<SectionName> ParseSectionName::operator()(State&& s) const { return SectionNameOf<TextChars>{}(std::move(s)); }

Reply<Symbol> ParseSymbol::operator()(State&& s) const { return ExactSymbol<true>{}(std::move(s)); }

Reply<Str> ParseStarSection::operator()(State&& s) const { return StarSection<StrChars>{}(std::move(s)); }

ParsePrimarySection parsePrimarySection(StrView name) {
    // The literal is "." followed by the name: that of a kind for the
    // names of the kinds.
    StrView lit;
    for (const types::SectionKind& kind : types::kSectionKinds)
        if (name == kind.word()) lit = kind.dotted.chars();
    if (!lit.empty()) return ParsePrimarySection{name, lit, nullptr};
    // Any other: the parser holds its literal, and its name is a view of it.
    auto own = std::make_shared<const Str>(U"." + Str(name));
    return ParsePrimarySection{StrView(*own).substr(1), *own, own};
}

Reply<Section> ParsePrimarySection::operator()(State&& s) const {
    Sequence q(std::move(s));
    if (!q(string_(literal, ownLiteral)) || !q(spaces)) return q.fail<Section>();
    auto addr = q(parseHex);
    if (!addr || !q(spaces)) return q.fail<Section>();
    auto size = q(parseHex);
    if (!size || !q(skipLine) || !q(skipStarLines)) return q.fail<Section>();
    return q.done(Section(types::Primary(Str(name)), std::move(*addr), std::move(*size), types::Object(Str())));
}

Reply<Unit> ParsePostSectionCruft::operator()(State&& s) const {
    State cur = std::move(s);
    bool took = false;
    for (;;) {
        Reply<Unit> r = handOver(cruftLine, std::move(cur));
        if (r.ok) {  // every line kind consumes
            cur = std::move(r.state);
            took = true;
            continue;
        }
        // Each line is an attempt: its failure consumes nothing, and the
        // state is handed back. So this never fails.
        assert(!r.consumed);
        return Reply<Unit>::success(took, Unit{}, std::move(r.state), std::move(r.error));
    }
}

Reply<Section> ParseSection::operator()(State&& s) const { return ExactSection<true>{}(std::move(s)); }

Reply<Unit> ParseSymbolTableHeader::operator()(State&& s) const {
    // No backtracking: a line that begins like the heading and goes on
    // otherwise ends the reading.
    return detail::GarbageSearch<SymbolTableHeading, detail::FirstByteIsNot, false>{
        symbolTableHeading, startsUnlike(kSymbolTableHeading)}(std::move(s));
}

Reply<Str> ParseDiscardedInputHeader::operator()(State&& s) const {
    return DiscardedInputHeader<StrChars>{}(std::move(s));
}

Reply<Str> ParseLoadLine::operator()(State&& s) const { return LoadLine<StrChars>{}(std::move(s)); }

namespace {

// A line that begins with a space is no line start.
struct StartsWithSpace {
    bool operator()(const State& s) const { return detail::firstByte(s) == ' '; }
};

// A line that does not begin with the header's literal is no header.
struct NotHeader {
    StrView literal;  // "." and the name
    bool operator()(const State& s) const {
        const std::uint32_t avail = s.input.pieceSize() - s.input.offset();
        const char* d = s.input.pieceData() + s.input.offset();
        const std::size_t n = std::min<std::size_t>(avail, literal.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (literal[i] >= 0x80) return false;  // bytes and characters part ways
            if (static_cast<unsigned char>(d[i]) != literal[i]) return true;
        }
        return false;
    }
};

template <class P, class R>
auto searchFor(P p, R rejects) {
    return detail::GarbageSearch<P, R>{std::move(p), std::move(rejects)};
}

// many p, with the values appended to a list of the caller's when `keeps`
// them (with no list, read and dropped): `fast` takes runs of them where it
// can be sure of them, the exact parsers one at a time where it cannot.
template <template <bool> class Exact, class List, class Fast, class Keeps>
Reply<Unit> manyInto(State&& s0, List* out, fast::PathCache* shared, Fast fast, Keeps keeps) {
    std::unique_ptr<fast::PathCache> own;
    if (!shared) own = std::make_unique<fast::PathCache>();
    fast::PathCache& paths = shared ? *shared : *own;
    State s = std::move(s0);
    bool consumed = false;
    for (;;) {
        if (fast(s, out, paths)) {
            consumed = true;
            continue;
        }
        // The fast path has just declined here. Where the exact parser
        // would fail without consuming, the repetition ends; anywhere else
        // it takes the state over.
        if (!Exact<true>::startsAt(s)) break;
        if (out) {
            auto r = Exact<true>{}(std::move(s));
            assert(r.consumed);  // as startsAt says
            if (!r.ok) return Reply<Unit>::failure(true, std::move(r.error));
            if (keeps(*r.value)) out->push_back(std::move(*r.value));
            s = std::move(r.state);
        } else {
            auto r = Exact<false>{}(std::move(s));
            assert(r.consumed);
            if (!r.ok) return Reply<Unit>::failure(true, std::move(r.error));
            s = std::move(r.state);
        }
        consumed = true;
    }
    ParseError blank = blankAt(s);
    return Reply<Unit>::success(consumed, Unit{}, std::move(s), std::move(blank));
}

}  // namespace

bool detail::quickSkipLine(State& s) { return fast::skipLine(s); }

Reply<Unit> ParseSectionsInto::operator()(State&& s) const {
    const SectionFilter f = filter;
    return manyInto<ExactSection>(
        std::move(s), out, paths,
        [f](State& at, types::SectionList* list, fast::PathCache& cache) {
            return fast::sectionsInto(at, list, cache, f);
        },
        [f](const Section& section) { return f.keeps(section); });
}

Reply<Unit> ParseSymbolsInto::operator()(State&& s) const {
    return manyInto<ExactSymbol>(
        std::move(s), out, paths, &fast::symbolsInto, [](const Symbol&) { return true; });
}

Reply<types::LinkMapFile> ParseLinkMapFile::operator()(const State& s) const {
    return (*this)(State(s));
}

Reply<types::LinkMapFile> ParseLinkMapFile::operator()(State&& s) const {
    using types::LinkMapFile;
    Sequence q(std::move(s));
    if (!q(string_(kArchiveHeading.chars())) || !q(parseSymbolTableHeader)) return q.fail<LinkMapFile>();
    // The object paths read so far, for this reading only.
    const auto paths = std::make_unique<fast::PathCache>();
    std::vector<Symbol> commonsyms;
    if (!q(ParseSymbolsInto{keepAll ? &commonsyms : nullptr, paths.get()})) return q.fail<LinkMapFile>();
    // The lines that only the structure needs are read and dropped.
    if (!q(DiscardedInputHeader<DropChars>{})) return q.fail<LinkMapFile>();
    types::SectionList discarded;
    if (!q(ParseSectionsInto{keepAll ? &discarded : nullptr, paths.get()})) return q.fail<LinkMapFile>();
    if (!q(searchFor(many1(LoadLine<DropChars>{}), startsUnlike(kLoad))) ||
        !q(searchFor(noneOf(U" "), StartsWithSpace{})))
        return q.fail<LinkMapFile>();
    // The four output sections come first; their places are kept free until
    // all four are read, and the input sections go in after them.
    types::SectionList sections;
    constexpr std::size_t primaries = std::size(types::kPrimaryOrder);
    for (std::size_t i = 0; i < primaries; ++i)
        sections.emplace_back(types::Primary(U""), Integer(), Integer(), types::Object(U""));
    for (std::size_t i = 0; i < primaries; ++i) {
        const ParsePrimarySection primary = parsePrimarySection(types::sectionKind(types::kPrimaryOrder[i]).word());
        auto header = q(searchFor(primary, NotHeader{primary.literal}));
        if (!header) return q.fail<LinkMapFile>();
        sections[i] = std::move(*header);
        if (!q(ParseSectionsInto{&sections, paths.get(), this->sections})) return q.fail<LinkMapFile>();
    }
    return q.done(LinkMapFile(std::move(commonsyms), std::move(discarded), std::move(sections)));
}

}  // namespace quorvel::parse
