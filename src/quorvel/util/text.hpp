// Text helpers shared by the model, the reader and the report.
//
// A text is a sequence of Unicode code points; UTF-8 appears only where
// bytes enter or leave the program. Integers are unbounded.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvel {

using Str = std::u32string;
using StrView = std::u32string_view;
using Integer = boost::multiprecision::cpp_int;

}  // namespace quorvel

namespace quorvel::util {

// The texts with the separator between each two neighbours.
Str join(StrView separator, const std::vector<Str>& texts);

// The components of a path: split at "/", empty and "." pieces dropped,
// a leading "/" kept on the first component (or "/" alone).
std::vector<Str> slice_path(StrView path);

// A printf-style field value: an integer for "%d", a text for "%s".
using FieldValue = std::variant<Integer, Str>;

// Formats `format` with the one field value that its one conversion takes.
// Supports "%[-][width]d" and "%[-][width]s"; nothing is ever cut.
Str uprintf(StrView format, const FieldValue& value);

// Decimal digits of an integer, "-" in front of a negative one.
Str decimal(const Integer& n);

// Appends the escape of one character; `next` is the first character
// written right after it (or U'\0' with has_next false when nothing
// follows but the closing quote).
void showLitChar(char32_t c, bool has_next, char32_t next, Str& out);

// The quoted form of a text: between double quotes, escaped.
Str quoted(StrView text);
void appendQuoted(StrView text, Str& out);

// UTF-8 at the program's boundaries.
// Writes the bytes of one character and returns the end of them; up to four
// bytes. A value that fromUtf8Lossless gives for a byte that is not UTF-8 is
// that byte again; any other value that is no character becomes U+FFFD.
char* encodeUtf8(char32_t c, char* out);

// One step of decoding: the character that a well-formed UTF-8 sequence at
// the start of `n` bytes (at least one) stands for and its length; or,
// where the bytes are not one (a lead byte that starts none, a byte that
// cannot continue the sequence, or the end of the bytes before it is
// whole), valid false and the length of the broken part. Overlong forms,
// surrogates and values past U+10FFFF are not well-formed.
//
// cutShort tells the last of these cases apart: all `n` bytes are a proper
// prefix of a well-formed sequence, so that more bytes after them may still
// make a character of them. Bytes that are broken otherwise stay broken
// whatever follows.
struct Utf8Char {
    char32_t c;
    std::size_t length;
    bool valid;
    bool cutShort;
};
inline Utf8Char decodeUtf8Char(const unsigned char* s, std::size_t n) {
    const unsigned char b0 = s[0];
    if (b0 < 0x80) return {b0, 1, true, false};
    // Length of the sequence and the allowed range of its second byte,
    // which rules out overlong forms, surrogates and values past U+10FFFF.
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {0, 1, false, false};
    }
    std::size_t k = 1;
    for (; k < len && k < n; ++k) {
        const unsigned char b = s[k];
        const unsigned char min = k == 1 ? lo : 0x80;
        const unsigned char max = k == 1 ? hi : 0xBF;
        if (b < min || b > max) break;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (k == len) return {cp, len, true, false};
    // Stopped before the sequence was whole: at a byte that does not fit,
    // or (k == n) at the end of the bytes.
    return {0, k, false, k == n};
}

std::string toUtf8(StrView text);
void appendUtf8(StrView text, std::string& out);
// Decodes well-formed UTF-8; invalid sequences become U+FFFD (only used
// for texts that are known to be valid, such as literals and the system's
// messages).
Str fromUtf8(std::string_view bytes);
// Decodes bytes that need not be UTF-8, such as command-line arguments,
// without losing any: each byte that is not part of a well-formed sequence
// becomes a value reserved for that byte, so toUtf8 gives back the same
// bytes. The reserved values lie past U+10FFFF, where no decoder of UTF-8 or
// UTF-16 ever lands: no character and no lone surrogate is taken for one.
Str fromUtf8Lossless(std::string_view bytes);

}  // namespace quorvel::util
