#include "quorvel/parse/input.hpp"

#include "quorvel/util/text.hpp"

#include <algorithm>
#include <cstring>
#include <vector>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace quorvel::parse {

namespace detail {

// The bytes of a piece, read and cut, before the piece is made of them.
struct PieceBytes {
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;  // of the buffer
    std::size_t size = 0;      // the piece's bytes, at the start of the buffer
    bool last = false;
    bool plain = false;
};

struct Source {
    Source(ReadFn r, std::size_t size) : read(std::move(r)), pieceSize(size == 0 ? 1 : size) {
        spare.reserve(kSpares);  // so that handing a buffer back never allocates
    }

    ReadFn read;
    std::size_t pieceSize;
    std::string carry;  // bytes held back from the previous piece
    bool eof = false;
    bool started = false;
    std::size_t live = 0;  // pieces loaded and not yet released

    // What ended the reading, given again to every later request.
    std::exception_ptr failure;

    // Reads and cuts the bytes of the next piece.
    PieceBytes readPiece();
    // The same, or the failure that ended the reading.
    PieceBytes nextPiece();

    // Buffers of released pieces, kept for the next ones: reading into
    // memory that is already mapped and in the cache is faster than into
    // fresh memory.
    static constexpr std::size_t kSpares = 4;
    std::vector<std::pair<std::unique_ptr<char[]>, std::size_t>> spare;
    void putSpare(std::unique_ptr<char[]> buffer, std::size_t capacity) noexcept;
    std::unique_ptr<char[]> takeSpare(std::size_t atLeast, std::size_t& capacity);
};

namespace {

// The length of the longest prefix of `buf` that ends on a character
// boundary: what is held back for the next piece is a proper prefix of a
// well-formed UTF-8 sequence at the end, which later bytes may complete,
// and a CR that may be the first half of a CR LF pair. Bytes that no later
// byte can make a character of stay in the piece, so that the reader
// reaches them (and fails there) without waiting for more input.
std::size_t safeCut(std::string_view buf) {
    const std::size_t n = buf.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(buf.data());
    std::size_t cut = n;
    // A proper prefix is at most three bytes: a lead byte and continuation
    // bytes after it.
    for (std::size_t k = 1; k <= 3 && k <= n; ++k) {
        if ((bytes[n - k] & 0xC0) == 0x80) continue;  // continuation byte
        if (util::decodeUtf8Char(bytes + n - k, k).cutShort) cut = n - k;
        break;
    }
    if (cut > 0 && buf[cut - 1] == '\r') --cut;
    return cut;
}

// Whether the bytes are all ASCII, none of them a CR. One pass over a
// piece as it comes in spares the fast paths a look at every character.
bool isPlain(const char* d, std::size_t n) {
    // A word at a time: the high bits of all bytes, and whether some byte
    // of a word equals CR (the word XOR CRs has a zero byte).
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    std::uint64_t high = 0, cr = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, d + i, 8);
        high |= w;
        const std::uint64_t x = w ^ (ones * '\r');
        cr |= (x - ones) & ~x & highs;
    }
    if ((high & highs) != 0 || cr != 0) return false;
    for (; i < n; ++i) {
        const auto b = static_cast<unsigned char>(d[i]);
        if (b >= 0x80 || b == '\r') return false;
    }
    return true;
}

}  // namespace

PieceBytes Source::readPiece() {
    // One read, straight into the piece's own buffer, makes a piece: what
    // the read returns, after the bytes carried over from the last one.
    std::size_t cap = carry.size() + pieceSize;
    std::size_t bufCap = 0;  // the buffer's own size, at least cap
    std::unique_ptr<char[]> buf = takeSpare(cap, bufCap);
    if (!buf) {
        buf = std::make_unique_for_overwrite<char[]>(cap);
        bufCap = cap;
    }
    std::size_t size = carry.copy(buf.get(), carry.size());
    carry.clear();
    std::size_t cut = 0;
    for (;;) {
        if (!eof) {
            const std::size_t got = read(buf.get() + size, cap - size);
            size += got;
            if (got == 0) eof = true;
        }
        cut = eof ? size : safeCut(std::string_view(buf.get(), size));
        if (cut > 0 || eof) break;
        // Not one whole character yet: read on, into a larger buffer when
        // this one is full.
        if (size == cap) {
            auto bigger = std::make_unique_for_overwrite<char[]>(cap + pieceSize);
            std::memcpy(bigger.get(), buf.get(), size);
            buf = std::move(bigger);
            cap += pieceSize;
            bufCap = cap;
        }
    }
    if (cut > UINT32_MAX) throw std::length_error("input piece too large");
    carry.assign(buf.get() + cut, size - cut);
    PieceBytes b;
    b.plain = isPlain(buf.get(), cut);
    b.buffer = std::move(buf);
    b.capacity = bufCap;
    b.size = cut;
    b.last = eof && carry.empty();
    return b;
}

void Source::putSpare(std::unique_ptr<char[]> buffer, std::size_t capacity) noexcept {
    if (spare.size() < kSpares) spare.emplace_back(std::move(buffer), capacity);
}

std::unique_ptr<char[]> Source::takeSpare(std::size_t atLeast, std::size_t& capacity) {
    for (auto& s : spare) {
        if (s.second >= atLeast) {
            capacity = s.second;
            std::unique_ptr<char[]> b = std::move(s.first);
            s = std::move(spare.back());
            spare.pop_back();
            return b;
        }
    }
    return nullptr;
}

PieceBytes Source::nextPiece() {
    if (failure) std::rethrow_exception(failure);
    try {
        return readPiece();
    } catch (...) {
        failure = std::current_exception();
        throw;
    }
}

namespace {

Piece* loadPiece(const std::shared_ptr<Source>& src) {
    // The piece first: once its bytes are taken, nothing may fail.
    auto p = std::make_unique<Piece>();
    PieceBytes b = src->nextPiece();
    ++src->live;
    p->size = static_cast<std::uint32_t>(b.size);
    p->bytes = std::move(b.buffer);
    p->capacity = b.capacity;
    p->last = b.last;
    p->plain = b.plain;
    p->source = src;
    return p.release();
}

}  // namespace

Piece* loadNext(Piece* p) {
    if (!p->next) {
        p->next = loadPiece(p->source);
        ++p->next->refs;
    }
    return p->next;
}

void release(Piece* p) noexcept {
    // Iterative, so that a long chain of pieces is released without deep
    // recursion.
    while (p && --p->refs == 0) {
        Piece* n = p->next;
        --p->source->live;
        p->source->putSpare(std::move(p->bytes), p->capacity);
        delete p;
        p = n;
    }
}

}  // namespace detail

namespace {

// The character at `at` in the piece; throws DecodeFailure on bytes that
// are not UTF-8. Pieces end on character boundaries: a sequence that the
// piece cuts short is cut short by the end of the input.
util::Utf8Char decodeAt(const detail::Piece& p, std::uint32_t at) {
    const util::Utf8Char d = util::decodeUtf8Char(reinterpret_cast<const unsigned char*>(p.data()) + at, p.size - at);
    if (!d.valid) throw DecodeFailure();
    return d;
}

}  // namespace

char32_t Cursor::decodeSlow(std::uint32_t& width) const {
    const util::Utf8Char d = decodeAt(*p_, off_);
    width = static_cast<std::uint32_t>(d.length);
    return d.c;
}

void Cursor::checkDecodes(std::uint32_t at) const { decodeAt(*p_, at); }

Input Input::fromReader(ReadFn read, std::size_t pieceSize) {
    Input in;
    in.source_ = std::make_shared<detail::Source>(std::move(read), pieceSize);
    return in;
}

Input Input::fromBytes(std::string bytes, std::size_t pieceSize) {
    auto data = std::make_shared<std::string>(std::move(bytes));
    auto pos = std::make_shared<std::size_t>(0);
    return fromReader(
        [data, pos](char* buffer, std::size_t capacity) {
            const std::size_t n = std::min(capacity, data->size() - *pos);
            data->copy(buffer, n, *pos);
            *pos += n;
            return n;
        },
        pieceSize);
}

Input Input::fromText(std::u32string_view text, std::size_t pieceSize) {
    return fromBytes(util::toUtf8(text), pieceSize);
}

std::size_t Input::livePieces() const noexcept { return source_->live; }

Cursor Input::start() const {
    if (source_->started) throw std::logic_error("input already started");
    source_->started = true;
    std::shared_ptr<detail::Source> src = source_;
    // The first piece is loaded like any other.
    detail::Piece head;
    head.source = src;
    head.last = false;
    head.refs = 1;  // held by this frame only
    detail::Piece* first = detail::loadNext(&head);
    Cursor c(first);
    // Drop head's handle on the first piece without deleting head itself.
    head.next = nullptr;
    detail::release(first);
    return c;
}

}  // namespace quorvel::parse
