// The smallest parsers: single characters, literal texts, the reader's
// character classes, whitespace runs, lines, line ends and hexadecimal
// numbers. They are the only parsers that take characters from the input.
#pragma once

#include "quorvel/types/records.hpp"

#include "quorvel/parse/chars.hpp"
#include "quorvel/parse/engine.hpp"
#include "quorvel/parse/hex.hpp"

#include <utility>

namespace quorvel::parse {

namespace detail {

inline ParseError unexpectedAt(const SourcePos& pos, char32_t found) {
    return newErrorMessage(SysUnExpect(MessageText::quotedChar(found)), pos);
}

inline ParseError expectedAt(const SourcePos& pos, MessageText wanted, char32_t found) {
    std::vector<Message> ms;
    ms.reserve(2);
    ms.push_back(Expect(std::move(wanted)));
    ms.push_back(SysUnExpect(MessageText::quotedChar(found)));
    return ParseError(pos, std::move(ms));
}

inline State stepped(const State& s, char32_t c, std::uint32_t width) {
    State n = s;
    n.input.advance(width);
    n.pos.step(c);
    return n;
}

}  // namespace detail

// One character that satisfies pred.
template <class Pred>
auto satisfy(Pred pred) {
    return [pred](const State& s) -> Reply<char32_t> {
        std::uint32_t w;
        const char32_t c = s.input.peek(w);
        if (c == kEndOfInput || !pred(c))
            return Reply<char32_t>::failure(false, detail::unexpectedAt(s.pos, c));
        State n = detail::stepped(s, c, w);
        ParseError blank = blankAt(n);
        return Reply<char32_t>::success(true, c, std::move(n), std::move(blank));
    };
}

// A character out of a fixed set, or not in it.
inline auto oneOf(StrView set) {
    return satisfy([set](char32_t c) { return set.find(c) != StrView::npos; });
}
inline auto noneOf(StrView set) {
    return satisfy([set](char32_t c) { return set.find(c) == StrView::npos; });
}

// The character c, labelled with its quoted form.
inline auto char_(char32_t want) {
    return [want](const State& s) -> Reply<char32_t> {
        std::uint32_t w;
        const char32_t c = s.input.peek(w);
        if (c != want)
            return Reply<char32_t>::failure(
                false, detail::expectedAt(s.pos, MessageText::quotedChar(want), c));
        State n = detail::stepped(s, c, w);
        ParseError blank = blankAt(n);
        return Reply<char32_t>::success(true, c, std::move(n), std::move(blank));
    };
}

// A literal text, compared exactly. A failure lies where the literal
// started; it consumed input when the first character matched. The literal
// must outlive the errors, or `owner` hold it (all literals of the reader's
// own are static).
inline auto string_(StrView lit, std::shared_ptr<const Str> owner = nullptr) {
    return [lit, owner = std::move(owner)](const State& s) -> Reply<StrView> {
        State n = s;
        for (std::size_t i = 0; i < lit.size(); ++i) {
            std::uint32_t w;
            const char32_t c = n.input.peek(w);
            if (c != lit[i])
                return Reply<StrView>::failure(
                    i > 0, detail::expectedAt(s.pos, MessageText::quotedLiteral(lit, owner), c));
            n.input.advance(w);
            n.pos.step(c);
        }
        ParseError blank = blankAt(n);
        return Reply<StrView>::success(!lit.empty(), lit, std::move(n), std::move(blank));
    };
}

inline auto alphaNum() { return label(satisfy(isAlphaNum), U"letter or digit"); }
inline auto hexDigit() { return label(satisfy(isHexDigit), U"hexadecimal digit"); }
inline auto space() { return label(satisfy(isSpace), U"space"); }

// Where a token parser puts the characters it takes: nowhere (they are
// read and let go), into a text of code points, or into a shared text
// built in the memory it ends in (a kept token costs about its own size).
struct DropChars : detail::Dropped {
    void appendAscii(const char*, std::size_t) {}
};
struct StrChars {
    Str text;
    void appendAscii(const char* bytes, std::size_t n) { text.append(bytes, bytes + n); }
    void push_back(char32_t c) { text.push_back(c); }
    Str take() { return std::move(text); }
};
using TextChars = types::SharedText::Builder;

template <class Chars>
using CharsValue = decltype(std::declval<Chars&>().take());

// The longest run of whitespace, possibly empty; never fails.
struct Spaces {
    QUORVEL_TAKES_OVER(Unit);
};
inline constexpr Spaces spaces{};

// One character that is not whitespace.
struct Nonspace {
    Reply<char32_t> operator()(const State& s) const;
};
inline constexpr Nonspace nonspace{};

// A line end: CR LF, LF CR, CR or LF.
struct Eol {
    Reply<StrView> operator()(const State& s) const;
};
inline constexpr Eol eol{};

// The characters up to the next line end, which is consumed and dropped;
// the characters go where `Chars` puts them.
template <class Chars>
struct LineOf {
    QUORVEL_TAKES_OVER(CharsValue<Chars>);
};
extern template struct LineOf<StrChars>;
extern template struct LineOf<DropChars>;
extern template struct LineOf<TextChars>;
// As a text of code points.
inline constexpr LineOf<StrChars> line{};
// Without keeping the characters.
inline constexpr LineOf<DropChars> skipLine{};
// As a shared text.
inline constexpr LineOf<TextChars> lineText{};

// Where the digits of a number go: into its value, or nowhere.
struct DropDigits {
    void push(char) {}
    Unit value() const { return {}; }
};

// "0x" and one or more hexadecimal digits, as an exact integer (or, with
// DropDigits, read and let go).
template <class Digits>
struct ParseHexOf {
    using Value = decltype(std::declval<const Digits&>().value());
    QUORVEL_TAKES_OVER(Value);
};
extern template struct ParseHexOf<hex::Accumulator>;
extern template struct ParseHexOf<DropDigits>;
inline constexpr ParseHexOf<hex::Accumulator> parseHex{};
// The same, with the digits read and let go.
inline constexpr ParseHexOf<DropDigits> skipHex{};

}  // namespace quorvel::parse
