#include "quorvel/parse/input.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace quorvel::parse {

namespace detail {

struct Source {
    ReadFn read;
    std::size_t pieceSize;
    std::string carry;  // bytes held back from the previous piece
    bool eof = false;
    bool started = false;
    // The buffer of a released piece, kept for the next one: reading into
    // memory that is already mapped and in the cache is faster than into
    // fresh memory.
    std::unique_ptr<char[]> spare;
    std::size_t spareCap = 0;
};

namespace {

std::atomic<std::size_t> liveCount{0};

// The length of the longest prefix of `buf` that ends on a character
// boundary: an incomplete UTF-8 sequence at the end, and a CR that may be
// the first half of a CR LF pair, are held back for the next piece.
std::size_t safeCut(std::string_view buf) {
    const std::size_t n = buf.size();
    std::size_t cut = n;
    for (std::size_t k = 1; k <= 3 && k <= n; ++k) {
        const auto b = static_cast<unsigned char>(buf[n - k]);
        if ((b & 0xC0) == 0x80) continue;  // continuation byte
        if (b >= 0xC0) {
            const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (need > k) cut = n - k;
        }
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

Piece* loadPiece(const std::shared_ptr<Source>& src) {
    // The bytes are read straight into the piece's own buffer.
    std::size_t cap = src->carry.size() + src->pieceSize;
    std::unique_ptr<char[]> buf;
    std::size_t bufCap = cap;  // the buffer's own size, at least cap
    if (src->spare && src->spareCap >= cap) {
        bufCap = src->spareCap;
        buf = std::move(src->spare);
    } else {
        buf = std::make_unique_for_overwrite<char[]>(cap);
    }
    std::size_t size = src->carry.copy(buf.get(), src->carry.size());
    src->carry.clear();
    std::size_t cut = 0;
    for (;;) {
        while (!src->eof && size < cap) {
            const std::size_t got = src->read(buf.get() + size, cap - size);
            size += got;
            if (got == 0) src->eof = true;
        }
        cut = src->eof ? size : safeCut(std::string_view(buf.get(), size));
        if (cut > 0 || src->eof) break;
        // Not one whole character yet: read on into a larger buffer.
        auto bigger = std::make_unique_for_overwrite<char[]>(cap + src->pieceSize);
        std::memcpy(bigger.get(), buf.get(), size);
        buf = std::move(bigger);
        cap += src->pieceSize;
        bufCap = cap;
    }
    if (cut > UINT32_MAX) throw std::length_error("input piece too large");
    auto* p = new Piece;
    liveCount.fetch_add(1, std::memory_order_relaxed);
    p->size = static_cast<std::uint32_t>(cut);
    src->carry.assign(buf.get() + cut, size - cut);
    p->bytes = std::move(buf);
    p->capacity = bufCap;
    p->last = src->eof && src->carry.empty();
    p->plain = isPlain(p->data(), p->size);
    p->source = src;
    return p;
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
        if (p->source && !p->source->spare) {
            p->source->spare = std::move(p->bytes);
            p->source->spareCap = p->capacity;
        }
        delete p;
        liveCount.fetch_sub(1, std::memory_order_relaxed);
        p = n;
    }
}

std::size_t livePieces() noexcept { return liveCount.load(std::memory_order_relaxed); }

}  // namespace detail

char32_t Cursor::decodeSlow(std::uint32_t& width) const {
    const auto* s = reinterpret_cast<const unsigned char*>(p_->data()) + off_;
    const std::uint32_t avail = p_->size - off_;
    const unsigned char b0 = s[0];
    std::uint32_t need;
    char32_t c;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 < 0xC2) {
        throw DecodeFailure();
    } else if (b0 < 0xE0) {
        need = 2;
        c = b0 & 0x1F;
    } else if (b0 < 0xF0) {
        need = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 < 0xF5) {
        need = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        throw DecodeFailure();
    }
    if (avail < need) throw DecodeFailure();
    for (std::uint32_t i = 1; i < need; ++i) {
        const unsigned char b = s[i];
        if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) throw DecodeFailure();
        c = (c << 6) | (b & 0x3F);
    }
    width = need;
    return c;
}

namespace {

class ReadAhead {
public:
    ReadAhead(ReadFn read, std::size_t blockSize, std::size_t depth)
        : read_(std::move(read)), blockSize_(blockSize == 0 ? 1 : blockSize),
          depth_(depth == 0 ? 1 : depth), thread_([this] { run(); }) {}
    ~ReadAhead() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The caller's side: the bytes of the blocks read, in order.
    std::size_t read(char* buffer, std::size_t capacity) {
        std::size_t out = 0;
        while (out < capacity) {
            if (current_.used == current_.size) {
                if (current_.end) {
                    if (current_.error && out == 0) std::rethrow_exception(current_.error);
                    return out;
                }
                if (out > 0) return out;  // what is here first; the next block on the next call
                std::unique_lock<std::mutex> lock(m_);
                if (current_.bytes) spare_.push_back(std::move(current_.bytes));
                cv_.notify_all();
                cv_.wait(lock, [this] { return !ready_.empty(); });
                current_ = std::move(ready_.front());
                ready_.pop_front();
                continue;
            }
            const std::size_t n = std::min(capacity - out, current_.size - current_.used);
            std::memcpy(buffer + out, current_.bytes.get() + current_.used, n);
            current_.used += n;
            out += n;
        }
        return out;
    }

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t used = 0;
        bool end = false;              // nothing follows this block
        std::exception_ptr error;      // what ended the reading, after the bytes
    };

    // The thread's side: fills blocks until the input ends or fails.
    void run() {
        for (;;) {
            std::unique_ptr<char[]> bytes;
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [this] { return stop_ || ready_.size() < depth_; });
                if (stop_) return;
                if (!spare_.empty()) {
                    bytes = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            Block b;
            try {
                if (!bytes) bytes = std::make_unique_for_overwrite<char[]>(blockSize_);
                while (b.size < blockSize_) {
                    const std::size_t got = read_(bytes.get() + b.size, blockSize_ - b.size);
                    if (got == 0) {
                        b.end = true;
                        break;
                    }
                    b.size += got;
                }
            } catch (...) {
                b.error = std::current_exception();
                b.end = true;
            }
            b.bytes = std::move(bytes);
            const bool end = b.end;
            {
                std::lock_guard<std::mutex> lock(m_);
                ready_.push_back(std::move(b));
            }
            cv_.notify_all();
            if (end) return;
        }
    }

    ReadFn read_;
    const std::size_t blockSize_;
    const std::size_t depth_;
    std::mutex m_;
    std::condition_variable cv_;  // a block is ready, or there is room for one
    std::deque<Block> ready_;
    std::vector<std::unique_ptr<char[]>> spare_;  // buffers handed back
    bool stop_ = false;
    Block current_;  // the caller's, being handed out
    std::thread thread_;  // last: starts once the rest is built
};

}  // namespace

ReadFn readAhead(ReadFn read, std::size_t blockSize, std::size_t depth) {
    auto ahead = std::make_shared<ReadAhead>(std::move(read), blockSize, depth);
    return [ahead](char* buffer, std::size_t capacity) { return ahead->read(buffer, capacity); };
}

Input Input::fromReader(ReadFn read, std::size_t pieceSize) {
    Input in;
    in.source_ = std::make_shared<detail::Source>();
    in.source_->read = std::move(read);
    in.source_->pieceSize = pieceSize == 0 ? 1 : pieceSize;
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
    std::string bytes;
    for (char32_t c : text) {
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (c >> 18));
            bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return fromBytes(std::move(bytes), pieceSize);
}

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
