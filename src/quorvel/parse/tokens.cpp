#include "quorvel/parse/tokens.hpp"


namespace quorvel::parse {

namespace {

const StrView kEndOfLine = U"end of line";
const StrView kHexDigit = U"hexadecimal digit";

// The error of a line end that is not there: the label, then what each of
// the four alternatives met.
ParseError noLineEnd(const SourcePos& pos, char32_t found) {
    std::vector<Message> ms;
    ms.reserve(5);
    ms.push_back(Expect(MessageText::plain(kEndOfLine)));
    for (int i = 0; i < 4; ++i) ms.push_back(SysUnExpect(MessageText::quotedChar(found)));
    return ParseError(pos, std::move(ms));
}

// Moves `n` over the characters of a line, up to (not over) its line end
// or the end of the input, handing them to `out`. Returns whether any
// character was taken. The input behind `n` is let go as it moves, unless
// some other state still holds it.
template <class Out>
bool scanLineBody(State& n, Out& out) {
    bool took = false;
    for (;;) {
        // Fast path: printable ASCII within the current piece.
        const char* d = n.input.pieceData();
        const std::uint32_t start = n.input.offset();
        const std::uint32_t size = n.input.pieceSize();
        std::uint32_t off = start;
        while (off < size) {
            const auto b = static_cast<unsigned char>(d[off]);
            if (b < 0x20 || b >= 0x7F) break;
            ++off;
        }
        if (off > start) {
            out.appendAscii(d + start, off - start);
            n.pos.addColumns(off - start);
            n.input.advance(off - start);
            took = true;
        }
        std::uint32_t w;
        const char32_t c = n.input.peek(w);
        if (c == kEndOfInput || c == U'\r' || c == U'\n') return took;
        out.push_back(c);
        n.input.advance(w);
        n.pos.step(c);
        took = true;
    }
}

template <class T>
Reply<T> finishLine(State n, bool took, T value) {
    Reply<StrView> e = eol(n);
    if (!e.ok) return Reply<T>::failure(took, std::move(e.error), std::move(n));
    return Reply<T>::success(true, std::move(value), std::move(e.state), std::move(e.error));
}

}  // namespace

Reply<Unit> Spaces::operator()(State&& s) const {
    State n = std::move(s);
    bool took = false;
    for (;;) {
        std::uint32_t w;
        const char32_t c = n.input.peek(w);
        if (c == kEndOfInput || !isSpace(c)) break;
        n.input.advance(w);
        n.pos.step(c);
        took = true;
    }
    ParseError blank = blankAt(n);
    return Reply<Unit>::success(took, Unit{}, std::move(n), std::move(blank));
}

Reply<char32_t> Nonspace::operator()(const State& s) const {
    return satisfy([](char32_t c) { return !isSpace(c); })(s);
}

Reply<StrView> Eol::operator()(const State& s) const {
    static constexpr StrView kCrLf = U"\r\n", kLfCr = U"\n\r", kCr = U"\r", kLf = U"\n";
    std::uint32_t w0;
    const char32_t c0 = s.input.peek(w0);
    if (c0 != U'\r' && c0 != U'\n')
        return Reply<StrView>::failure(false, noLineEnd(s.pos, c0));
    State n = detail::stepped(s, c0, w0);
    std::uint32_t w1;
    const char32_t c1 = n.input.peek(w1);
    StrView value = c0 == U'\r' ? kCr : kLf;
    if ((c0 == U'\r' && c1 == U'\n') || (c0 == U'\n' && c1 == U'\r')) {
        n.input.advance(w1);
        n.pos.step(c1);
        value = c0 == U'\r' ? kCrLf : kLfCr;
    }
    ParseError blank = blankAt(n);
    return Reply<StrView>::success(true, value, std::move(n), std::move(blank));
}

template <class Chars>
Reply<CharsValue<Chars>> LineOf<Chars>::operator()(State&& s) const {
    State n = std::move(s);
    Chars text;
    const bool took = scanLineBody(n, text);
    return finishLine(std::move(n), took, text.take());
}

template struct LineOf<StrChars>;
template struct LineOf<DropChars>;
template struct LineOf<TextChars>;

template <class Digits>
Reply<typename ParseHexOf<Digits>::Value> ParseHexOf<Digits>::operator()(State&& s) const {
    using R = Reply<Value>;
    State n = std::move(s);
    std::uint32_t w;
    char32_t c = n.input.peek(w);
    constexpr char32_t zero = hex::kPrefix[0], x = hex::kPrefix[1];
    if (c != zero) {
        ParseError e = detail::expectedAt(n.pos, MessageText::quotedChar(zero), c);
        return R::emptyFailure(std::move(e), std::move(n));
    }
    n.input.advance(w);
    n.pos.step(c);
    c = n.input.peek(w);
    if (c != x) return R::failure(true, detail::expectedAt(n.pos, MessageText::quotedChar(x), c));
    n.input.advance(w);
    n.pos.step(c);
    c = n.input.peek(w);
    if (c == kEndOfInput || !isHexDigit(c))
        return R::failure(true, detail::expectedAt(n.pos, MessageText::plain(kHexDigit), c));
    Digits digits;
    while (c != kEndOfInput && isHexDigit(c)) {
        digits.push(static_cast<char>(c));
        n.input.advance(w);
        n.pos.addColumns(1);
        c = n.input.peek(w);
    }
    Value value = digits.value();
    ParseError blank = blankAt(n);
    return R::success(true, std::move(value), std::move(n), std::move(blank));
}

template struct ParseHexOf<hex::Accumulator>;
template struct ParseHexOf<DropDigits>;

}  // namespace quorvel::parse
