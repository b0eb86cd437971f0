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

// A run of characters of p, as a text (zero or more); as many.
template <class P>
struct ManyChars {
    P p;
    Reply<Str> operator()(const State& s0) const {
        State s = s0;
        bool consumed = false;
        ParseError failure;
        Str out;
        if (!detail::repeat(p, s, consumed, failure, [&out](char32_t c) { out.push_back(c); }))
            return Reply<Str>::failure(true, std::move(failure));
        ParseError blank = blankAt(s);
        return Reply<Str>::success(consumed, std::move(out), std::move(s), std::move(blank));
    }
};

// One or more characters of p, as a text; as many1.
template <class P>
struct Many1Chars {
    P p;
    Reply<Str> operator()(const State& s0) const {
        Reply<char32_t> first = p(s0);
        if (!first.ok) return Reply<Str>::failure(first.consumed, std::move(first.error));
        Reply<Str> rest = ManyChars<P>{p}(first.state);
        if (!rest.ok) return rest;
        rest.value->insert(rest.value->begin(), *first.value);
        rest.consumed = rest.consumed || first.consumed;
        return rest;
    }
};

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
struct DotSuffix {
    Reply<Str> operator()(const State& s) const {
        Sequence q(s);
        if (!q(char_(U'.'))) return q.fail<Str>();
        auto chars = q(ManyChars<SectionSuffixChar>{});
        if (!chars) return q.fail<Str>();
        return q.done(std::move(*chars));
    }
};

// A single space: the empty suffix.
struct SpaceSuffix {
    Reply<Str> operator()(const State& s) const {
        Sequence q(s);
        if (!q(char_(U' '))) return q.fail<Str>();
        return yield(q, Str());
    }
};

// The rest of a name after its first part.
struct ParseSectionSuffix {
    Reply<Str> operator()(const State& s) const { return parserPlus(DotSuffix{}, SpaceSuffix{})(s); }
};

// A kind word, then a suffix.
struct KindWord {
    const types::SectionKind& kind;
    Reply<SectionName> operator()(const State& s) const {
        Sequence q(s);
        if (!q(string_(kind.word()))) return q.fail<SectionName>();
        auto suffix = q(ParseSectionSuffix{});
        if (!suffix) return q.fail<SectionName>();
        return yield(q, SectionName::make(kind.tag, *suffix));
    }
};

// A kind word and its suffix, undone as a whole when it fails.
struct ParseKindSectionName {
    const types::SectionKind& kind;
    Reply<SectionName> operator()(const State& s) const { return try_(KindWord{kind})(s); }
};

struct ParseOtherSectionName {
    Reply<SectionName> operator()(const State& s) const {
        Sequence q(s);
        auto word = q(Many1Chars<SectionWordChar>{});
        if (!word) return q.fail<SectionName>();
        auto suffix = q(ParseSectionSuffix{});
        if (!suffix) return q.fail<SectionName>();
        return yield(q, types::Other(std::move(*word), std::move(*suffix)));
    }
};

struct ParseDottedSectionName {
    Reply<SectionName> operator()(const State& s) const {
        using types::kSectionKinds;
        static_assert(std::size(kSectionKinds) == 4);
        return parserPlus(ParseKindSectionName{kSectionKinds[0]}, ParseKindSectionName{kSectionKinds[1]},
                          ParseKindSectionName{kSectionKinds[2]}, ParseKindSectionName{kSectionKinds[3]},
                          ParseOtherSectionName{})(s);
    }
};

struct CommonSectionName {
    Reply<SectionName> operator()(const State& s) const {
        Sequence q(s);
        if (!q(string_(types::kCommonWord.chars()))) return q.fail<SectionName>();
        return yield(q, types::Common);
    }
};

struct DottedName {
    Reply<SectionName> operator()(const State& s) const {
        Sequence q(s);
        if (!q(char_(U'.'))) return q.fail<SectionName>();
        auto name = q(ParseDottedSectionName{});
        if (!name) return q.fail<SectionName>();
        return q.done(std::move(*name));
    }
};

// A number at the start of a line after whitespace, then the literal of a
// size before relaxation.
struct ParseRelaxedSizeLine {
    Reply<Unit> operator()(const State& s) const {
        Sequence q(s);
        if (!q(spaces) || !q(parseHex) || !q(spaces) || !q(string_(kRelaxedSize.chars())) ||
            !q(skipLine))
            return q.fail<Unit>();
        return q.done(Unit{});
    }
};

// A line that begins, after whitespace, with a number.
struct ParseAddressLine {
    Reply<Unit> operator()(const State& s) const {
        Sequence q(s);
        if (!q(spaces) || !q(parseHex) || !q(skipLine)) return q.fail<Unit>();
        return q.done(Unit{});
    }
};

struct ParseFillLine {
    Reply<Unit> operator()(const State& s) const {
        Sequence q(s);
        if (!q(string_(kFillLine.chars())) || !q(skipLine)) return q.fail<Unit>();
        return q.done(Unit{});
    }
};

struct StarLine {
    Reply<Unit> operator()(const State& s) const {
        Reply<Str> r = parseStarSection(s);
        if (!r.ok) return Reply<Unit>::failure(r.consumed, std::move(r.error));
        return Reply<Unit>::success(r.consumed, Unit{}, std::move(r.state), std::move(r.error));
    }
};

const auto cruftLine = parserPlus(try_(ParseRelaxedSizeLine{}), try_(ParseAddressLine{}),
                                  try_(StarLine{}), try_(ParseFillLine{}));

struct SymbolTableHeading {
    Reply<Unit> operator()(const State& s) const {
        Sequence q(s);
        if (!q(string_(kSymbolTableHeading.chars())) || !q(spaces) || !q(string_(U"size")) || !q(spaces) ||
            !q(string_(U"file")) || !q(spaces))
            return q.fail<Unit>();
        return q.done(Unit{});
    }
};
constexpr SymbolTableHeading symbolTableHeading{};

const auto skipStarLines = skipMany(try_(StarLine{}));

}  // namespace

Reply<SectionName> ParseSectionName::operator()(const State& s) const {
    return label(parserPlus(CommonSectionName{}, DottedName{}), U"section name")(s);
}

namespace {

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

    Reply<Value> operator()(State&& s) const {
        Sequence q(std::move(s));
        auto name = q(Many1Chars<Nonspace>{});
        if (!name) return q.fail<Value>();
        if (!q(spaces)) return q.fail<Value>();
        auto size = q(parseHex);
        if (!size) return q.fail<Value>();
        if (!q(spaces)) return q.fail<Value>();
        if constexpr (Keep) {
            auto file = q(lineText);
            if (!file) return q.fail<Value>();
            return q.done(Symbol(types::SharedText(*name), types::detail::CompactInteger(*size), std::move(*file)));
        } else {
            if (!q(skipLine)) return q.fail<Value>();
            return q.done(Unit{});
        }
    }
};

}  // namespace

Reply<Symbol> ParseSymbol::operator()(const State& s) const {
    if (auto r = fast::symbol(s)) return std::move(*r);
    return ExactSymbol<true>{}(State(s));
}

Reply<Str> ParseStarSection::operator()(const State& s) const {
    Sequence q(s);
    if (!q(string_(kStarLine.chars())) || !q(skipMany(noneOf(kStarLineEnd.chars())))) return q.fail<Str>();
    auto rest = q(line);
    if (!rest) return q.fail<Str>();
    return q.done(std::move(*rest));
}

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

Reply<Section> ParsePrimarySection::operator()(const State& s) const {
    Sequence q(s);
    if (!q(string_(literal, ownLiteral)) || !q(spaces)) return q.fail<Section>();
    auto addr = q(parseHex);
    if (!addr || !q(spaces)) return q.fail<Section>();
    auto size = q(parseHex);
    if (!size || !q(skipLine) || !q(skipStarLines)) return q.fail<Section>();
    return q.done(Section(types::Primary(Str(name)), std::move(*addr), std::move(*size), types::Object(Str())));
}

Reply<Unit> ParsePostSectionCruft::operator()(const State& s) const {
    State cur = s;
    bool took = false;
    for (;;) {
        Reply<Unit> r = cruftLine(cur);
        if (r.ok) {  // every line kind consumes
            cur = std::move(r.state);
            took = true;
            continue;
        }
        return Reply<Unit>::success(took, Unit{}, std::move(cur), std::move(r.error));
    }
}

namespace {

// An input-section line read character by character, with no fast path;
// without Keep, its object path is read and dropped.
template <bool Keep>
struct ExactSection {
    using Value = std::conditional_t<Keep, Section, Unit>;

    // Whether the section parser consumes at s: a section line begins with
    // a space.
    static bool startsAt(const State& s) {
        std::uint32_t w;
        return s.input.peek(w) == U' ';
    }

    Reply<Value> operator()(State&& s) const {
        Sequence q(std::move(s));
        if (!q(char_(U' '))) return q.fail<Value>();
        auto name = q(parseSectionName);
        if (!name || !q(spaces)) return q.fail<Value>();
        auto addr = q(parseHex);
        if (!addr || !q(spaces)) return q.fail<Value>();
        auto size = q(parseHex);
        if (!size || !q(spaces)) return q.fail<Value>();
        if constexpr (Keep) {
            auto object = q(lineText);
            if (!object || !q(parsePostSectionCruft)) return q.fail<Value>();
            return yield(q, Section(std::move(*name), types::detail::CompactInteger(*addr),
                                    types::detail::CompactInteger(*size), types::Object(std::move(*object))));
        } else {
            if (!q(skipLine) || !q(parsePostSectionCruft)) return q.fail<Value>();
            return yield(q, Unit{});
        }
    }
};

}  // namespace

Reply<Section> ParseSection::operator()(const State& s) const {
    if (auto r = fast::section(s)) return std::move(*r);
    return ExactSection<true>{}(State(s));
}

Reply<Unit> ParseSymbolTableHeader::operator()(State&& s) const {
    // No backtracking: a line that begins like the heading and goes on
    // otherwise ends the reading.
    return detail::GarbageSearch<SymbolTableHeading, detail::FirstByteIsNot, false>{
        symbolTableHeading, startsUnlike(kSymbolTableHeading)}(std::move(s));
}

namespace {

// "Discarded input sections", the rest of its line, and the next line.
struct DiscardedHeading {
    Reply<Str> operator()(const State& s) const {
        Sequence q(s);
        if (!q(string_(kDiscardedHeading.chars())) || !q(skipLine)) return q.fail<Str>();
        auto next = q(line);
        if (!next) return q.fail<Str>();
        return q.done(std::move(*next));
    }
};

}  // namespace

Reply<Str> ParseDiscardedInputHeader::operator()(State&& s) const {
    return detail::GarbageSearch<DiscardedHeading, detail::FirstByteIsNot, false>{
        {}, startsUnlike(kDiscardedHeading)}(std::move(s));
}

Reply<Str> ParseLoadLine::operator()(const State& s) const {
    Sequence q(s);
    if (!q(string_(kLoad.chars()))) return q.fail<Str>();
    auto rest = q(line);
    if (!rest) return q.fail<Str>();
    return q.done(std::move(*rest));
}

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

}  // namespace

bool detail::quickSkipLine(State& s) { return fast::skipLine(s); }

namespace {

// many p, with the values appended to a list of the caller's (with no
// list, read and dropped): `fast` takes runs of them where it can be sure
// of them, the exact parsers one at a time where it cannot: Keep when there
// is a list, Drop when there is none.
template <class List, bool (*fast)(State&, List*, fast::PathCache&), class Keep, class Drop>
struct ManyInto {
    List* out;
    fast::PathCache* paths;
    Reply<Unit> operator()(State&& s0) const {
        State s = std::move(s0);
        bool consumed = false;
        for (;;) {
            if (fast(s, out, *paths)) {
                consumed = true;
                continue;
            }
            // The fast path has just declined here. Where the exact parser
            // would fail without consuming, the repetition ends; anywhere
            // else it gets the state to take over, so that the input behind
            // it is let go while it reads on.
            if (!Keep::startsAt(s)) break;
            if (out) {
                auto r = Keep{}(std::move(s));
                assert(r.consumed);  // as startsAt says
                if (!r.ok) return Reply<Unit>::failure(true, std::move(r.error));
                out->push_back(std::move(*r.value));
                s = std::move(r.state);
            } else {
                auto r = Drop{}(std::move(s));
                assert(r.consumed);
                if (!r.ok) return Reply<Unit>::failure(true, std::move(r.error));
                s = std::move(r.state);
            }
            consumed = true;
        }
        ParseError blank = blankAt(s);
        return Reply<Unit>::success(consumed, Unit{}, std::move(s), std::move(blank));
    }
    Reply<Unit> operator()(const State& s) const { return (*this)(State(s)); }
};

// many parseSection, with the sections built in place where the fast path
// reads them.
using ManySectionsInto =
    ManyInto<types::SectionList, fast::sectionsInto, ExactSection<true>, ExactSection<false>>;
// many parseSymbol.
using ManySymbolsInto = ManyInto<std::vector<Symbol>, fast::symbolsInto, ExactSymbol<true>, ExactSymbol<false>>;

}  // namespace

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
    if (!q(ManySymbolsInto{keepAll ? &commonsyms : nullptr, paths.get()}) || !q(parseDiscardedInputHeader)) return q.fail<LinkMapFile>();
    types::SectionList discarded;
    if (!q(ManySectionsInto{keepAll ? &discarded : nullptr, paths.get()})) return q.fail<LinkMapFile>();
    if (!q(searchFor(many1(parseLoadLine), startsUnlike(kLoad))) || !q(searchFor(noneOf(U" "), StartsWithSpace{})))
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
        if (!q(ManySectionsInto{&sections, paths.get()})) return q.fail<LinkMapFile>();
    }
    return q.done(LinkMapFile(std::move(commonsyms), std::move(discarded), std::move(sections)));
}

}  // namespace quorvel::parse
