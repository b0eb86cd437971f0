#include "quorvel/parse/grammar.hpp"

namespace quorvel::parse {

using types::Section;
using types::SectionName;
using types::Symbol;

namespace {

constexpr StrView kArchiveHeading = U"Archive member included because of file (symbol)";

// A run of characters of p, as a text (zero or more).
template <class P>
auto manyChars(P p) {
    return [p = std::move(p)](const State& s0) -> Reply<Str> {
        State s = s0;
        bool consumed = false;
        ParseError failure;
        Str out;
        if (!detail::repeat(p, s, consumed, failure, [&out](char32_t c) { out.push_back(c); }))
            return Reply<Str>::failure(true, std::move(failure));
        ParseError blank = blankAt(s);
        return Reply<Str>::success(consumed, std::move(out), std::move(s), std::move(blank));
    };
}

// One or more characters of p, as a text.
template <class P>
auto many1Chars(P p) {
    return parserBind(p, [p](char32_t first) {
        return parserBind(manyChars(p), [first](Str rest) {
            rest.insert(rest.begin(), first);
            return parserReturn(std::move(rest));
        });
    });
}

const auto sectionWordChar = parserPlus(alphaNum(), char_(U'_'));
const auto sectionSuffixChar = parserPlus(alphaNum(), oneOf(U"._"));

// The rest of a name after its first part: a dot and suffix characters, or
// a single space.
const auto parseSectionSuffix =
    parserPlus(seq(char_(U'.'), manyChars(sectionSuffixChar)),
               seq(char_(U' '), parserReturn(Str())));

using Make = SectionName (*)(Str);

auto parseKindSectionName(StrView word, Make make) {
    return try_(seq(string_(word), parserBind(parseSectionSuffix, [make](Str suffix) {
                        return parserReturn(make(std::move(suffix)));
                    })));
}

const auto parseOtherSectionName = parserBind(many1Chars(sectionWordChar), [](Str word) {
    return parserBind(parseSectionSuffix, [word = std::move(word)](Str suffix) {
        return parserReturn(types::Other(word, std::move(suffix)));
    });
});

const auto parseDottedSectionName =
    parserPlus(parseKindSectionName(U"text", &types::Text),
               parseKindSectionName(U"data", &types::Data),
               parseKindSectionName(U"bss", &types::Bss),
               parseKindSectionName(U"rodata", &types::Rodata), parseOtherSectionName);

const auto sectionNameParser =
    label(parserPlus(seq(string_(U"COMMON"),
                         // The shared value is read when the parser runs, not
                         // when this table of parsers is built.
                         [](const State& s) {
                             return Reply<SectionName>::success(false, types::Common, s, blankAt(s));
                         }),
                     seq(char_(U'.'), parseDottedSectionName)),
          U"section name");

// A number at the start of a line after whitespace, then
// "(size before relaxing)".
struct ParseRelaxedSizeLine {
    Reply<Unit> operator()(const State& s) const {
        Sequence q(s);
        if (!q(spaces) || !q(parseHex) || !q(spaces) || !q(string_(U"(size before relaxing)")) ||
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
        if (!q(string_(U" *fill*")) || !q(skipLine)) return q.fail<Unit>();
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

const auto symbolTableHeading =
    seq(string_(U"Common symbol"), spaces, string_(U"size"), spaces, string_(U"file"), spaces);

const auto skipStarLines = skipMany(try_(StarLine{}));

}  // namespace

Reply<SectionName> ParseSectionName::operator()(const State& s) const { return sectionNameParser(s); }

Reply<Symbol> ParseSymbol::operator()(const State& s) const {
    Sequence q(s);
    auto name = q(many1Chars(nonspace));
    if (!name) return q.fail<Symbol>();
    if (!q(spaces)) return q.fail<Symbol>();
    auto size = q(parseHex);
    if (!size) return q.fail<Symbol>();
    if (!q(spaces)) return q.fail<Symbol>();
    auto file = q(line);
    if (!file) return q.fail<Symbol>();
    return q.done(Symbol(std::move(*name), std::move(*size), std::move(*file)));
}

Reply<Str> ParseStarSection::operator()(const State& s) const {
    Sequence q(s);
    if (!q(string_(U" *(")) || !q(skipMany(noneOf(U")")))) return q.fail<Str>();
    auto rest = q(line);
    if (!rest) return q.fail<Str>();
    return q.done(std::move(*rest));
}

Reply<Section> ParsePrimarySection::operator()(const State& s) const {
    // The literal is "." followed by the name; the names are fixed, so
    // the literals are too.
    static constexpr StrView kText = U".text", kRodata = U".rodata", kData = U".data", kBss = U".bss";
    StrView lit = name == U"text"     ? kText
                  : name == U"rodata" ? kRodata
                  : name == U"data"   ? kData
                  : name == U"bss"    ? kBss
                                      : StrView();
    Str owned;
    if (lit.empty()) {
        // Any other name: keep the literal alive in a static pool.
        static thread_local std::vector<std::unique_ptr<Str>> pool;
        Str full = U"." + Str(name);
        for (const auto& p : pool)
            if (*p == full) lit = *p;
        if (lit.empty()) {
            pool.push_back(std::make_unique<Str>(std::move(full)));
            lit = *pool.back();
        }
    }
    Sequence q(s);
    if (!q(string_(lit)) || !q(spaces)) return q.fail<Section>();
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

Reply<Section> ParseSection::operator()(const State& s) const {
    Sequence q(s);
    if (!q(char_(U' '))) return q.fail<Section>();
    auto name = q(parseSectionName);
    if (!name || !q(spaces)) return q.fail<Section>();
    auto addr = q(parseHex);
    if (!addr || !q(spaces)) return q.fail<Section>();
    auto size = q(parseHex);
    if (!size || !q(spaces)) return q.fail<Section>();
    auto object = q(line);
    if (!object || !q(parsePostSectionCruft)) return q.fail<Section>();
    // The trailing return carries a blank error.
    Reply<Section> r = q.done(Section(std::move(*name), std::move(*addr), std::move(*size),
                                      types::Object(std::move(*object))));
    r.error = blankAt(r.state);
    return r;
}

Reply<Unit> ParseSymbolTableHeader::operator()(const State& s) const {
    State cur = s;
    bool skipped = false;
    for (;;) {
        auto r = symbolTableHeading(cur);
        if (r.ok) {
            r.consumed = r.consumed || skipped;
            return r;
        }
        if (r.consumed) return Reply<Unit>::failure(true, std::move(r.error));
        Reply<Unit> l = skipLine(cur);
        if (l.ok) {
            cur = std::move(l.state);
            skipped = true;
            continue;
        }
        if (l.consumed) return Reply<Unit>::failure(true, std::move(l.error));
        return Reply<Unit>::failure(skipped, mergeError(std::move(r.error), std::move(l.error)));
    }
}

Reply<Str> ParseDiscardedInputHeader::operator()(const State& s) const {
    static constexpr StrView kHeading = U"Discarded input sections";
    State cur = s;
    bool skipped = false;
    for (;;) {
        Sequence q(cur);
        if (q(string_(kHeading))) {
            std::optional<Str> next;
            if (!q(skipLine) || !(next = q(line))) return q.fail<Str>();
            Reply<Str> r = q.done(std::move(*next));
            r.consumed = true;
            return r;
        }
        Reply<Str> r = q.fail<Str>();
        if (r.consumed) return r;
        Reply<Unit> l = skipLine(cur);
        if (l.ok) {
            cur = std::move(l.state);
            skipped = true;
            continue;
        }
        if (l.consumed) return Reply<Str>::failure(true, std::move(l.error));
        return Reply<Str>::failure(skipped, mergeError(std::move(r.error), std::move(l.error)));
    }
}

Reply<Str> ParseLoadLine::operator()(const State& s) const {
    Sequence q(s);
    if (!q(string_(U"LOAD"))) return q.fail<Str>();
    auto rest = q(line);
    if (!rest) return q.fail<Str>();
    return q.done(std::move(*rest));
}

Reply<types::LinkMapFile> ParseLinkMapFile::operator()(const State& s) const {
    using types::LinkMapFile;
    static constexpr StrView kNames[] = {U"text", U"rodata", U"data", U"bss"};
    Sequence q(s);
    if (!q(string_(kArchiveHeading)) || !q(parseSymbolTableHeader)) return q.fail<LinkMapFile>();
    auto commonsyms = q(many(parseSymbol));
    if (!commonsyms || !q(parseDiscardedInputHeader)) return q.fail<LinkMapFile>();
    auto discarded = q(many(parseSection));
    if (!discarded) return q.fail<LinkMapFile>();
    if (!q(parseGarbageLinesUntil(many1(parseLoadLine))) ||
        !q(parseGarbageLinesUntil(noneOf(U" "))))
        return q.fail<LinkMapFile>();
    std::vector<Section> primaries;
    std::vector<Section> inputs;
    for (StrView name : kNames) {
        auto header = q(parseGarbageLinesUntil(parsePrimarySection(name)));
        if (!header) return q.fail<LinkMapFile>();
        primaries.push_back(std::move(*header));
        auto placed = q(many(parseSection));
        if (!placed) return q.fail<LinkMapFile>();
        for (auto& x : *placed) inputs.push_back(std::move(x));
    }
    std::vector<Section> sections;
    sections.reserve(primaries.size() + inputs.size());
    for (auto& p : primaries) sections.push_back(std::move(p));
    for (auto& p : inputs) sections.push_back(std::move(p));
    return q.done(LinkMapFile(std::move(*commonsyms), std::move(*discarded), std::move(sections)));
}

}  // namespace quorvel::parse
