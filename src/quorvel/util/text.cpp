#include "quorvel/util/text.hpp"

#include "quorvel/util/format.hpp"
#include "quorvel/util/path.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace quorvel::util {

Str join(StrView separator, const std::vector<Str>& texts) {
    Str out;
    bool first = true;
    for (const Str& t : texts) {
        if (!first) out.append(separator);
        out.append(t);
        first = false;
    }
    return out;
}

std::vector<Str> slice_path(StrView path) {
    std::vector<Str> parts;
    PathComponents<char32_t> components(path);
    for (PathComponent<char32_t> c; components.next(c);) {
        Str& part = parts.emplace_back(c.rooted ? U"/" : U"");
        part.append(c.piece);
    }
    return parts;
}

Str decimal(const Integer& n) {
    const DecimalDigits digits(n);
    return Str(digits.bytes().begin(), digits.bytes().end());
}

void badFormat(StrView format, const char* why) {
    throw std::invalid_argument("uprintf: " + std::string(why) + " in \"" + toUtf8(format) + "\"");
}

Str uprintf(StrView format, const FieldValue& value) {
    const Format f(format);
    Str out;
    auto writeAll = [&out, &f](std::size_t n, auto put) {
        out.resize(f.length(n));
        out.resize(static_cast<std::size_t>(f.write(out.data(), n, put) - out.data()));
    };
    if (f.conversion() == U'd') {
        const Integer* n = std::get_if<Integer>(&value);
        if (n == nullptr) badFormat(format, "%d given a text");
        const DecimalDigits digits(*n);
        writeAll(digits.size(), [&digits](char32_t* o) { return putChars(digits.bytes(), o); });
    } else {
        const Str* s = std::get_if<Str>(&value);
        if (s == nullptr) badFormat(format, "%s given an integer");
        writeAll(s->size(), [s](char32_t* o) { return putChars(StrView(*s), o); });
    }
    return out;
}

namespace {

// Names of the control characters 0 to 32.
constexpr std::array<std::string_view, 33> asciiTab = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "SP"};

void appendAscii(std::string_view s, Str& out) { out.append(s.begin(), s.end()); }

// The first character that the escape of `c` inside a quoted text writes.
char32_t firstWritten(char32_t c) {
    return (c >= 32 && c <= 126 && c != U'"' && c != U'\\') ? c : U'\\';
}

}  // namespace

void showLitChar(char32_t c, bool has_next, char32_t next, Str& out) {
    if (c > 127) {
        out.push_back(U'\\');
        appendAscii(std::to_string(static_cast<unsigned long>(c)), out);
        if (has_next && next >= U'0' && next <= U'9') appendAscii("\\&", out);
        return;
    }
    if (c == 127) {
        appendAscii("\\DEL", out);
        return;
    }
    if (c == U'\\') {
        appendAscii("\\\\", out);
        return;
    }
    if (c >= 32) {
        out.push_back(c);
        return;
    }
    switch (c) {
        case 7: appendAscii("\\a", out); return;
        case 8: appendAscii("\\b", out); return;
        case 9: appendAscii("\\t", out); return;
        case 10: appendAscii("\\n", out); return;
        case 11: appendAscii("\\v", out); return;
        case 12: appendAscii("\\f", out); return;
        case 13: appendAscii("\\r", out); return;
        case 14:
            appendAscii("\\SO", out);
            if (has_next && next == U'H') appendAscii("\\&", out);
            return;
        default:
            out.push_back(U'\\');
            appendAscii(asciiTab[c], out);
            return;
    }
}

void appendQuoted(StrView text, Str& out) {
    out.push_back(U'"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'"') {
            appendAscii("\\\"", out);
            continue;
        }
        const bool has_next = i + 1 < text.size();
        showLitChar(c, has_next, has_next ? firstWritten(text[i + 1]) : U'\0', out);
    }
    out.push_back(U'"');
}

Str quoted(StrView text) {
    Str out;
    appendQuoted(text, out);
    return out;
}

namespace {

// The values that stand for a byte that is not UTF-8: the byte plus
// escapeBase. Only the bytes 0x80 to 0xFF are ever invalid on their own.
constexpr char32_t escapeBase = 0x110000;
constexpr char32_t firstEscape = escapeBase + 0x80;
constexpr char32_t lastEscape = escapeBase + 0xFF;

}  // namespace

char* encodeUtf8(char32_t c, char* bytes) {
    if (c < 0x80) {
        *bytes = static_cast<char>(c);
        return bytes + 1;
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        if (c >= firstEscape && c <= lastEscape) {
            *bytes = static_cast<char>(c - escapeBase);
            return bytes + 1;
        }
        c = 0xFFFD;
    }
    if (c < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        return bytes + 2;
    }
    if (c < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        return bytes + 3;
    }
    bytes[0] = static_cast<char>(0xF0 | (c >> 18));
    bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
    return bytes + 4;
}

void appendUtf8(StrView text, std::string& out) {
    // Every character takes at least one byte; room for more is made when
    // a character of several bytes comes.
    std::size_t at = out.size();
    out.resize(at + text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Blocks of ASCII characters go out one byte each.
        constexpr std::size_t block = 16;
        while (i + block <= n) {
            char32_t any = 0;
            for (std::size_t k = 0; k < block; ++k) any |= text[i + k];
            if (any >= 0x80) break;
            char* bytes = out.data() + at;
            for (std::size_t k = 0; k < block; ++k) bytes[k] = static_cast<char>(text[i + k]);
            at += block;
            i += block;
        }
        if (i == n) break;
        char32_t c = text[i++];
        if (c < 0x80) {
            out[at++] = static_cast<char>(c);
            continue;
        }
        const std::size_t need = at + 4 + (n - i);
        if (need > out.size()) out.resize(std::max(need, out.size() + out.size() / 2));
        at = static_cast<std::size_t>(encodeUtf8(c, out.data() + at) - out.data());
    }
    out.resize(at);
}

std::string toUtf8(StrView text) {
    std::string out;
    out.reserve(text.size());
    appendUtf8(text, out);
    return out;
}

namespace {

// Decodes UTF-8; `invalid` appends what stands for the bytes of a sequence
// that is not well-formed.
template <class Invalid>
Str decodeUtf8(std::string_view bytes, Invalid invalid) {
    Str out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        if (p[i] < 0x80) {
            out.push_back(p[i++]);
            continue;
        }
        const Utf8Char d = decodeUtf8Char(p + i, n - i);
        if (d.valid)
            out.push_back(d.c);
        else
            invalid(bytes.substr(i, d.length), out);
        i += d.length;
    }
    return out;
}

}  // namespace

Str fromUtf8(std::string_view bytes) {
    // One replacement per broken sequence.
    return decodeUtf8(bytes, [](std::string_view, Str& out) { out.push_back(0xFFFD); });
}

Str fromUtf8Lossless(std::string_view bytes) {
    return decodeUtf8(bytes, [](std::string_view broken, Str& out) {
        for (const char b : broken) out.push_back(escapeBase + static_cast<unsigned char>(b));
    });
}

}  // namespace quorvel::util
