#include "quorvel/parse/fast.hpp"

#include "quorvel/parse/grammar.hpp"
#include "quorvel/parse/hex.hpp"

#include <array>
#include <cassert>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

namespace quorvel::parse::fast {

namespace {

constexpr int kUnsure = -1;

// The reader's character classes, of ASCII bytes: a byte of 0x80 or more
// starts a character that only the exact parsers decode.
constexpr bool isAsciiAlphaNum(int b) { return b < 0x80 && (detail::kLatin1Classes[b] & detail::kAlphaNumBit) != 0; }
constexpr bool isAsciiSpace(int b) { return b < 0x80 && (detail::kLatin1Classes[b] & detail::kSpaceBit) != 0; }

// Bytes of the first word of a section name, and of its suffix.
constexpr std::array<bool, 256> byteClass(std::string_view extra) {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = isAsciiAlphaNum(b);
    for (const char b : extra) t[static_cast<unsigned char>(b)] = true;
    return t;
}
constexpr std::array<bool, 256> kWordByte = byteClass(kSectionWordExtra.bytes());
constexpr std::array<bool, 256> kSuffixByte = byteClass(kSectionSuffixExtra.bytes());


using detail::kHexValue;

// A reading position in the bytes of the current piece, with its line.
// Every method returns false when it cannot be sure. The fast paths hand a
// position back only at the start of a line, so the column is known only
// there: after a line end (1, or 2 after a lone CR that belongs to it).
class Scan {
public:
    explicit Scan(const State& s)
        : d_(reinterpret_cast<const unsigned char*>(s.input.pieceData())),
          start_(s.input.offset()), off_(start_), size_(s.input.pieceSize()),
          last_(s.input.pieceIsLast()), plain_(s.input.pieceIsPlain()), line_(s.pos.sourceLine()) {}

    // The number of bytes from the position on that are of the class.
    std::uint32_t run(const std::array<bool, 256>& cls) const {
        std::uint32_t p = off_;
        while (size_ - p >= 4 && (cls[d_[p]] & cls[d_[p + 1]] & cls[d_[p + 2]] & cls[d_[p + 3]])) p += 4;
        while (p < size_ && cls[d_[p]]) ++p;
        return p - off_;
    }

    // The byte k places ahead, or kUnsure past the end of the piece.
    int byte(std::uint32_t k = 0) const { return size_ - off_ > k ? d_[off_ + k] : kUnsure; }
    // Whether the byte k places ahead is an ASCII character for sure: the
    // exact parser reads it without decoding anything that may fail. A CR
    // is not when a byte that is not ASCII follows it.
    bool ascii(std::uint32_t k) const {
        return size_ - off_ > k && d_[off_ + k] < 0x80 && !crBeforeNonAscii(off_ + k);
    }
    const unsigned char* here() const { return d_ + off_; }

    // Over characters that stay on the line (no line end).
    void advance(std::uint32_t n) { off_ += n; }

    // 1: the bytes at the position are lit; 0: they are not; kUnsure: the
    // piece ends first, or the first byte that differs is no ASCII character
    // for sure (the exact parser decodes that character, which may fail).
    int startsWith(const char* lit, std::uint32_t n) const {
        const std::uint32_t avail = size_ - off_;
        const std::uint32_t k = avail < n ? avail : n;
        for (std::uint32_t i = 0; i < k; ++i)
            if (d_[off_ + i] != static_cast<unsigned char>(lit[i])) return ascii(i) ? 0 : kUnsure;
        return k == n ? 1 : kUnsure;
    }

    // A whitespace run, across line ends.
    bool spaces() {
        for (;;) {
            if constexpr (std::endian::native == std::endian::little) {
                // Runs of plain spaces, the most common by far, a word at a
                // time: the first byte that is not a space is the lowest
                // one that differs from it.
                std::uint32_t p = off_;
                while (size_ - p >= 8) {
                    std::uint64_t w;
                    std::memcpy(&w, d_ + p, 8);
                    w ^= 0x2020202020202020u;
                    if (w != 0) {
                        p += static_cast<std::uint32_t>(std::countr_zero(w)) / 8;
                        break;
                    }
                    p += 8;
                }
                off_ = p;
            }
            if (off_ >= size_) return false;
            const unsigned char b = d_[off_];
            if (b == ' ' || b == '\t' || b == '\v' || b == '\f') {
                ++off_;
            } else if (b == '\n') {
                ++off_;
                ++line_;
            } else if (b == '\r') {
                if (off_ + 1 >= size_ || crBeforeNonAscii(off_)) return false;
                if (d_[off_ + 1] == '\n') {
                    off_ += 2;
                    ++line_;
                } else {
                    ++off_;
                }
            } else {
                return b < 0x80;  // a non-ASCII character may be whitespace
            }
        }
    }

    // "0x" and hexadecimal digits: their number, or 0 when the digits may
    // go on past the piece (or there are none).
    std::uint32_t hexDigits() const {
        if (byte(0) != hex::kPrefix[0] || byte(1) != hex::kPrefix[1]) return 0;
        std::uint32_t p = off_ + 2;
        // Four digits at a time while they last: a byte that is none has
        // the value -1, which shows in the OR of the four.
        while (size_ - p >= 4 &&
               (kHexValue[d_[p]] | kHexValue[d_[p + 1]] | kHexValue[d_[p + 2]] | kHexValue[d_[p + 3]]) >= 0)
            p += 4;
        while (p < size_ && kHexValue[d_[p]] >= 0) ++p;
        if (p == size_) return 0;
        return p - off_ - 2;
    }

    // "0x" and hexadecimal digits, which `digits` is set to.
    bool hex(std::string_view& digits) {
        const std::uint32_t n = hexDigits();
        if (n == 0) return false;
        digits = std::string_view(reinterpret_cast<const char*>(d_ + off_ + 2), n);
        advance(n + 2);
        return true;
    }

    // The rest of the line and its line end, as `skipLine` reads them.
    bool skipRestOfLine() {
        const unsigned char* body;
        std::uint32_t n;
        return restOfLine(body, n);
    }

    // The same, giving the bytes of the line (all ASCII).
    bool restOfLine(const unsigned char*& body, std::uint32_t& length) {
        const void* nl = std::memchr(d_ + off_, '\n', size_ - off_);
        if (!nl) return false;
        const std::uint32_t e = static_cast<std::uint32_t>(static_cast<const unsigned char*>(nl) - d_);
        if (plain_) {
            // Every byte is ASCII and none a CR: the line is the bytes
            // up to the LF.
            if (e + 1 >= size_ && !last_) return false;
            body = d_ + off_;
            length = e - off_;
            off_ = e + 1;
            ++line_;
            col_ = 1;
            return true;
        }
        std::uint32_t bodyEnd = e;
        if (bodyEnd > off_ && d_[bodyEnd - 1] == '\r') --bodyEnd;  // CR LF reads as LF
        unsigned bad = 0;
        for (std::uint32_t i = off_; i < bodyEnd; ++i) {
            const unsigned char b = d_[i];
            bad |= static_cast<unsigned>(b >= 0x80) | static_cast<unsigned>(b == '\r');
        }
        if (bad) return false;
        // After the LF, a CR that is not itself the start of a CR LF pair
        // belongs to the line end.
        std::uint32_t after = e + 1;
        std::int64_t col = 1;
        if (after >= size_) {
            if (!last_) return false;
        } else if (d_[after] == '\r') {
            if (after + 1 >= size_ || crBeforeNonAscii(after)) return false;
            if (d_[after + 1] != '\n') {
                ++after;
                col = 2;
            }
        }
        body = d_ + off_;
        length = bodyEnd - off_;
        off_ = after;
        ++line_;
        col_ = col;
        return true;
    }

    // Moves `s`, from which the scan began, to the position, which is the
    // start of a line; in place, as a skip takes one line at a time.
    void commitInto(State& s) const {
        s.input.advance(off_ - start_);
        s.pos.set(line_, col_);
    }

private:
    // Whether the byte at `at` is a CR with a byte that is not ASCII after
    // it. Such a CR is a character only when the bytes after it decode,
    // which only the exact parsers find out.
    bool crBeforeNonAscii(std::uint32_t at) const { return d_[at] == '\r' && at + 1 < size_ && d_[at + 1] >= 0x80; }

    const unsigned char* d_;
    std::uint32_t start_;
    std::uint32_t off_;
    std::uint32_t size_;
    bool last_;
    bool plain_;
    std::int64_t line_;
    std::int64_t col_ = 1;  // after the last line end passed by restOfLine
};

}  // namespace

PathCache::Entry* PathCache::find(const unsigned char* p, std::uint32_t n) {
    if (n > kLongest) return nullptr;
    const std::string_view key(reinterpret_cast<const char*>(p), n);
    // Sections of one object file mostly come one after another.
    if (last_ && last_->bytes == key) return last_;
    Entry& e = slots_[hash(p, n) % slots_.size()];
    if (e.bytes != key) {
        e.bytes.assign(key);
        e.text = types::SharedText();
        e.filter = nullptr;
    }
    last_ = &e;
    return &e;
}

types::SharedText PathCache::get(const unsigned char* p, std::uint32_t n) {
    if (n == 0) return types::SharedText();
    Entry* e = find(p, n);
    if (!e) return types::SharedText::ofAscii(p, n);
    if (e->text.empty()) e->text = types::SharedText::ofAscii(p, n);
    return e->text;
}

bool PathCache::passes(const unsigned char* p, std::uint32_t n, bool (*filter)(types::TextView)) {
    const auto ask = [&] { return filter(std::string_view(reinterpret_cast<const char*>(p), n)); };
    Entry* e = n == 0 ? nullptr : find(p, n);
    if (!e) return ask();
    if (e->filter != filter) {
        e->passes = ask();
        e->filter = filter;
    }
    return e->passes;
}

std::size_t PathCache::hash(const unsigned char* p, std::uint32_t n) {
    std::uint64_t a = 0, b = 0;
    if (n >= 8) {
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + n - 8, 8);
    } else {
        for (std::uint32_t i = 0; i < n; ++i) a = (a << 8) | p[i];
    }
    std::uint64_t h = (a * 0x9E3779B97F4A7C15u) ^ (b + n) * 0xC2B2AE3D27D4EB4Fu;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

namespace {

// The parts of a section name as they stand in the input; the name's
// value is built from them only when it is kept.
struct NameParts {
    types::SectionName::Tag tag = types::SectionName::Tag::Other;
    const unsigned char* word = nullptr;  // of Other
    std::uint32_t wordLength = 0;
    const unsigned char* suffix = nullptr;
    std::uint32_t suffixLength = 0;

    types::SectionName value() const {
        using Tag = types::SectionName::Tag;
        if (tag == Tag::Common) return types::Common;
        if (tag == Tag::Other)
            return types::SectionName::make(tag, types::ShortText::ofAscii(word, wordLength),
                                            types::SharedText::ofAscii(suffix, suffixLength));
        return types::SectionName::make(tag, types::ShortText::ofAscii(suffix, suffixLength));
    }
};

bool sectionName(Scan& c, NameParts& name) {
    using Tag = types::SectionName::Tag;
    const int b = c.byte();
    if (b == types::kCommonWord.bytes().front()) {
        const std::string_view common = types::kCommonWord.bytes();
        if (c.startsWith(common.data(), common.size()) != 1) return false;
        c.advance(common.size());
        name.tag = Tag::Common;
        return true;
    }
    if (b != '.') return false;
    c.advance(1);
    const unsigned char* w = c.here();
    const std::uint32_t n = c.run(kWordByte);
    if (n == 0 || c.byte(n) == kUnsure || c.byte(n) >= 0x80) return false;
    const std::string_view word(reinterpret_cast<const char*>(w), n);
    c.advance(n);
    if (c.byte() == '.') {
        c.advance(1);
        const unsigned char* x = c.here();
        const std::uint32_t k = c.run(kSuffixByte);
        if (c.byte(k) == kUnsure || c.byte(k) >= 0x80) return false;
        name.suffix = x;
        name.suffixLength = k;
        c.advance(k);
    } else if (c.byte() == ' ') {
        c.advance(1);
    } else {
        return false;
    }
    name.tag = Tag::Other;
    for (const types::SectionKind& kind : types::kSectionKinds)
        if (word == kind.wordBytes()) name.tag = kind.tag;
    name.word = w;
    name.wordLength = n;
    return true;
}

}  // namespace

namespace {

// The lines after an input-section line that can be taken for sure, read
// from `done`, which is left after them.
void cruftLines(Scan& done, bool& ended) {
    const std::string_view fillLine = kFillLine.bytes(), starLine = kStarLine.bytes(),
                           relaxed = kRelaxedSize.bytes();
    // Fill and star lines begin alike; a line that begins otherwise may
    // only be an address line or a size before relaxation.
    constexpr std::size_t kMarkLength = 2;
    static_assert(kFillLine.bytes().substr(0, kMarkLength) == kStarLine.bytes().substr(0, kMarkLength));
    // The rest of a line, from a scan that has read the line's beginning.
    auto takeRest = [&done](Scan& line) {
        if (!line.skipRestOfLine()) return false;
        done = line;
        return true;
    };
    // A line whose next bytes are the literal: 1 when it is taken, 0 when
    // the bytes differ, kUnsure when that cannot be told.
    auto takeLiteralLine = [&takeRest](Scan line, std::string_view literal) {
        const int found = line.startsWith(literal.data(), literal.size());
        if (found != 1) return found;
        line.advance(literal.size());
        return takeRest(line) ? 1 : kUnsure;
    };
    ended = false;
    for (;;) {
        Scan c = done;
        if (c.byte() == kUnsure) return;
        if (c.byte() == starLine[0] && c.byte(1) == starLine[1]) {
            const int fill = takeLiteralLine(c, fillLine);
            if (fill == kUnsure) return;
            if (fill == 1) continue;
            if (c.byte(kMarkLength) == starLine[kMarkLength]) {
                // A star line and everything up to its closing parenthesis,
                // which must be on this line to be sure.
                static_assert(kStarLine.size() == kMarkLength + 1 && kStarLineEnd.size() == 1);
                c.advance(starLine.size());
                for (;;) {
                    const int b = c.byte();
                    if (b == kStarLineEnd.bytes().front()) break;
                    if (b == kUnsure || b == '\n' || b == '\r' || b >= 0x80) return;
                    c.advance(1);
                }
                if (!takeRest(c)) return;
                continue;
            }
            if (!c.ascii(kMarkLength)) return;
            ended = true;  // no kind of line begins so
            return;
        }
        // Otherwise only a line that begins, after whitespace, with a number.
        if (!c.spaces()) return;
        constexpr int zero = hex::kPrefix[0], x = hex::kPrefix[1];
        if (c.byte() != zero || c.byte(1) != x || c.byte(2) < 0 || kHexValue[c.byte(2)] < 0) {
            // The exact parser decodes the character after "0" and after
            // "0x"; one that is not ASCII for sure leaves the outcome open.
            if (!c.ascii(0) || (c.byte() == zero && (!c.ascii(1) || (c.byte(1) == x && !c.ascii(2))))) return;
            ended = true;
            return;
        }
        std::string_view digits;
        if (!c.hex(digits)) return;
        Scan r = c;
        if (!r.spaces()) return;
        const int isRelaxed = takeLiteralLine(r, relaxed);
        if (isRelaxed == kUnsure) return;
        if (isRelaxed == 1) continue;
        if (!takeRest(c)) return;
    }
}

}  // namespace


namespace {

// An input-section line: its name, address, size and object path; false
// when the fast path cannot be sure. On success c stands after the line.
struct SectionHead {
    NameParts name;
    std::string_view addr, size;  // the digits
    const unsigned char* path = nullptr;
    std::uint32_t pathLength = 0;

    bool read(Scan& c) {
        if (c.byte() != ' ') return false;
        c.advance(1);
        return sectionName(c, name) && c.spaces() && c.hex(addr) && c.spaces() && c.hex(size) && c.spaces() &&
               c.restOfLine(path, pathLength);
    }

    // The numbers are worked out only for a section that is kept.
    void takeInto(types::SectionList& out, PathCache& paths) const {
        out.emplace_back(name.value(), hex::value(addr), hex::value(size),
                         types::Object(paths.get(path, pathLength)));
    }
};

}  // namespace

bool sectionsInto(State& s, types::SectionList* out, PathCache& paths, const SectionFilter& filter) {
    // The state is brought up to date once, after the last section read
    // here, rather than after every line.
    Scan c(s);
    bool took = false;
    for (;;) {
        Scan next = c;
        SectionHead head;
        if (!head.read(next)) break;
        bool ended;
        cruftLines(next, ended);
        if (out && filter.keeps(head.name.tag, [&] { return paths.passes(head.path, head.pathLength, filter.path); }))
            head.takeInto(*out, paths);
        took = true;
        if (!ended) {
            // What follows needs the exact parser.
            next.commitInto(s);
            Reply<Unit> rest = parsePostSectionCruft(std::move(s));
            assert(rest.ok);  // it never fails: each of its lines is an attempt
            s = std::move(rest.state);
            return true;
        }
        c = next;
    }
    if (took) c.commitInto(s);
    return took;
}

namespace {

// A row of the common-symbol table; false when the fast path cannot be
// sure. On success c stands after the row.
// With `out`, the row is built there; without, it is only read.
bool symbolRow(Scan& c, std::optional<types::Symbol>* out, PathCache& paths) {
    const unsigned char* w = c.here();
    std::uint32_t n = 0;
    for (;;) {
        const int b = c.byte(n);
        if (b == kUnsure || b >= 0x80) return false;
        if (isAsciiSpace(b)) break;
        ++n;
    }
    if (n == 0) return false;
    c.advance(n);
    std::string_view size;
    const unsigned char* file;
    std::uint32_t fileLength;
    if (!c.spaces() || !c.hex(size) || !c.spaces() || !c.restOfLine(file, fileLength)) return false;
    if (out) out->emplace(types::SharedText::ofAscii(w, n), hex::value(size), paths.get(file, fileLength));
    return true;
}

}  // namespace

bool symbolsInto(State& s, std::vector<types::Symbol>* out, PathCache& paths) {
    Scan c(s);
    bool took = false;
    for (;;) {
        Scan next = c;
        std::optional<types::Symbol> row;
        if (!symbolRow(next, out ? &row : nullptr, paths)) break;
        if (out) out->push_back(std::move(*row));
        took = true;
        c = next;
    }
    if (took) c.commitInto(s);
    return took;
}

bool skipLine(State& s) {
    Scan c(s);
    if (!c.skipRestOfLine()) return false;
    c.commitInto(s);
    return true;
}

}  // namespace quorvel::parse::fast
