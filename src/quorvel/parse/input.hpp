// The reader's input: the text of a map file, decoded from UTF-8 with CR LF
// folded to LF, read lazily in pieces as the parsers ask for characters.
//
// A Cursor is a cheap value: a counted handle to one piece and a byte offset
// in it. Each piece holds a handle to the piece after it, so a piece lives as
// long as some cursor can still return to it or to an earlier piece; pieces
// that no cursor can reach any more are released. Pieces are cut so that no
// character (a UTF-8 sequence, or a CR LF pair) straddles two of them, and
// a CR lies in one piece with the bytes after it, whose character tells
// whether the CR is one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel::parse {

// Fills up to `capacity` bytes of `buffer` and returns how many it wrote;
// 0 means the end of the input. May throw to report a read failure.
using ReadFn = std::function<std::size_t(char* buffer, std::size_t capacity)>;

// Raised when a parser asks for a character whose bytes are not UTF-8.
struct DecodeFailure : std::exception {
    const char* what() const noexcept override { return "invalid byte sequence"; }
};

// The end of the input, as a character value.
inline constexpr char32_t kEndOfInput = 0xFFFFFFFFu;

namespace detail {

struct Source;

struct Piece {
    std::uint32_t refs = 0;
    std::uint32_t size = 0;
    std::size_t capacity = 0;     // of the buffer
    bool last = false;            // no piece follows
    bool plain = false;           // only ASCII bytes, and no CR among them
    Piece* next = nullptr;        // counted handle, loaded on demand
    std::shared_ptr<Source> source;
    std::unique_ptr<char[]> bytes;

    const char* data() const { return bytes.get(); }
};

// Loads the piece after `p` (once), returning it.
Piece* loadNext(Piece* p);
// Drops one handle of `p`; releases every piece that becomes unreachable.
void release(Piece* p) noexcept;

}  // namespace detail

// A position in the input. Copying one keeps its piece alive.
class Cursor {
public:
    Cursor() = default;
    explicit Cursor(detail::Piece* p) : p_(p), off_(0) {
        if (p_) ++p_->refs;
        advance(0);  // out of an empty piece that is not the last
    }
    Cursor(const Cursor& o) : p_(o.p_), off_(o.off_) {
        if (p_) ++p_->refs;
    }
    Cursor(Cursor&& o) noexcept : p_(o.p_), off_(o.off_) { o.p_ = nullptr; }
    Cursor& operator=(const Cursor& o) {
        if (o.p_) ++o.p_->refs;
        if (p_) detail::release(p_);
        p_ = o.p_;
        off_ = o.off_;
        return *this;
    }
    Cursor& operator=(Cursor&& o) noexcept {
        if (this != &o) {
            if (p_) detail::release(p_);
            p_ = o.p_;
            off_ = o.off_;
            o.p_ = nullptr;
        }
        return *this;
    }
    ~Cursor() {
        if (p_) detail::release(p_);
    }

    // The character at the cursor (kEndOfInput at the end) and the number of
    // bytes it takes. Throws DecodeFailure on bytes that are not UTF-8.
    char32_t peek(std::uint32_t& width) const {
        if (off_ == p_->size) {
            width = 0;
            return kEndOfInput;
        }
        const unsigned char b = static_cast<unsigned char>(p_->data()[off_]);
        if (b < 0x80) {
            // Whether a CR is half of a CR LF pair depends on the character
            // after it: when that one cannot be decoded, neither can the CR.
            // A piece ends in a CR only where the input ends.
            if (b == '\r' && off_ + 1 < p_->size) {
                const unsigned char next = static_cast<unsigned char>(p_->data()[off_ + 1]);
                if (next == '\n') {
                    width = 2;
                    return U'\n';
                }
                if (next >= 0x80) checkDecodes(off_ + 1);
            }
            width = 1;
            return b;
        }
        return decodeSlow(width);
    }

    // The cursor stays inside a piece unless the input has ended, so that
    // the character at the cursor is always in the cursor's own piece.
    void advance(std::uint32_t width) {
        std::uint32_t to = off_ + width;
        if (to < p_->size || p_->last) {
            off_ = to;
            return;
        }
        // The next piece is loaded before the cursor moves, so that a read
        // failure leaves it where it was.
        detail::Piece* p = p_;
        while (to == p->size && !p->last) {
            p = detail::loadNext(p);
            to = 0;
        }
        ++p->refs;
        detail::release(p_);
        p_ = p;
        off_ = to;
    }

    // Direct access to the rest of the current piece, for fast scanning.
    const char* pieceData() const { return p_->data(); }
    std::uint32_t offset() const { return off_; }
    std::uint32_t pieceSize() const { return p_->size; }
    bool pieceIsLast() const { return p_->last; }
    // Whether the current piece holds only ASCII bytes and no CR.
    bool pieceIsPlain() const { return p_->plain; }

private:
    char32_t decodeSlow(std::uint32_t& width) const;
    // Throws DecodeFailure unless a character can be decoded at `at`.
    void checkDecodes(std::uint32_t at) const;

    detail::Piece* p_ = nullptr;
    std::uint32_t off_ = 0;
};

// The whole input of one reading.
class Input {
public:
    // The most bytes a piece takes in one read: large enough that the cost
    // of a call is small beside that of the bytes it brings.
    static constexpr std::size_t kDefaultPieceSize = 256 * 1024;

    // Reads lazily through `read`: each piece is what one call of `read`
    // returns (at most `pieceSize` bytes after those carried over from the
    // piece before; more calls only while not one whole character has come),
    // and `read` is called only when the cursor moves past the last byte
    // read so far: a cursor stands on a character of its own piece.
    static Input fromReader(ReadFn read, std::size_t pieceSize = kDefaultPieceSize);
    // An in-memory byte string (UTF-8), read through the same machinery.
    static Input fromBytes(std::string bytes, std::size_t pieceSize = kDefaultPieceSize);
    // An in-memory text.
    static Input fromText(std::u32string_view text, std::size_t pieceSize = kDefaultPieceSize);

    // A cursor at the first character. Loads the first piece.
    Cursor start() const;

    // The number of pieces loaded and not yet released.
    std::size_t livePieces() const noexcept;

private:
    std::shared_ptr<detail::Source> source_;
};

}  // namespace quorvel::parse
