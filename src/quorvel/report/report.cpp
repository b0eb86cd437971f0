#include "quorvel/report/report.hpp"

#include "quorvel/util/format.hpp"
#include "quorvel/util/path.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <limits>
#include <utility>
#include <vector>

namespace quorvel::report {

namespace {

using types::Section;
using types::SectionName;

// The firmware project's own directory; only its sections are counted.
constexpr StrView kProjectPrefix = U"src/targets/uc3/bsp/qirn";

// Whether the components of a path agree with `project` pairwise for as
// many pairs as both lists have. Walks the path in place and stops at the
// first pair that disagrees.
template <class Char>
bool componentsAgree(std::basic_string_view<Char> path, const std::vector<Str>& project) {
    util::PathComponents<Char> components(path);
    util::PathComponent<Char> c;
    for (const Str& want : project) {
        if (!components.next(c)) return true;
        if (!c.equals(StrView(want))) return false;
    }
    return true;
}

using Tag = SectionName::Tag;

// The kinds that count, the first five alternatives of SectionName: Text,
// Data, Bss, Rodata and Common.
constexpr std::size_t kindCount = 5;
static_assert(static_cast<std::size_t>(Tag::Common) + 1 == kindCount);

}  // namespace

bool countsKind(types::SectionName::Tag tag) { return static_cast<std::size_t>(tag) < kindCount; }

bool inProject(types::TextView objectPath) {
    static const std::vector<Str> project = util::slice_path(kProjectPrefix);
    return objectPath.visit([](auto chars) { return componentsAgree(chars, project); });
}

namespace {

// A counted section: the map's section, and its size in a machine word
// when the size fits one, kNoWord otherwise (a size that fits a word is
// never negative).
struct Counted {
    static constexpr std::int64_t kNoWord = std::numeric_limits<std::int64_t>::min();

    const Section* section;
    std::int64_t size;

    bool fits() const { return size != kNoWord; }
    Integer sectsize() const { return section->sectsize(); }
    const SectionName& sectname() const { return section->sectname(); }
};

// The object path of a counted section, shortened by the length of the
// project directory's text.
types::TextView shortPath(const Section& s) {
    const std::size_t cut = kProjectPrefix.size();
    const types::TextView path = types::objectpath(s.object());
    return path.size() > cut ? path.substr(cut) : types::TextView();
}

// The counted sections of each kind that counts (in tag order), each list
// in map order; a list that is to be shown in ascending order of size,
// sections of equal size in map order: read backwards, largest first and
// of equal sizes the later first. The totals need no order.
class ByKind {
public:
    ByKind(const types::SectionList& sections, const std::array<bool, kindCount>& ordered) {
        // First the kind of each section that is counted, and how many
        // there are of each kind; then each goes straight to its place,
        // in map order within its kind.
        std::vector<std::uint8_t> kinds = select(sections);
        std::array<std::size_t, kindCount + 1> sizes{};
        for (const std::uint8_t k : kinds) ++sizes[k];
        std::size_t at = 0;
        std::size_t largest = 0;
        for (std::size_t k = 0; k < kindCount; ++k) {
            begin_[k] = at;
            at += sizes[k];
            if (ordered[k]) largest = std::max(largest, sizes[k]);
        }
        begin_[kindCount] = at;
        all_.resize(at);
        auto next = begin_;
        std::size_t i = 0;
        for (const Section& s : sections) {
            const std::uint8_t k = kinds[i++];
            if (k == kindCount) continue;
            std::int64_t word;
            all_[next[k]++] = Counted{&s, s.sectsizeWord(word) ? word : Counted::kNoWord};
        }
        std::vector<Counted> spare(largest);
        for (std::size_t k = 0; k < kindCount; ++k)
            if (ordered[k]) sortBySize(begin_[k], begin_[k + 1], spare);
    }

    // The counted sections of a kind, smallest first when it is ordered.
    const Counted* begin(Tag tag) const { return all_.data() + begin_[static_cast<std::size_t>(tag)]; }
    const Counted* end(Tag tag) const { return all_.data() + begin_[static_cast<std::size_t>(tag) + 1]; }

private:
    // The kind of each section of the map when it is counted, kindCount
    // when it is not.
    static std::vector<std::uint8_t> select(const types::SectionList& sections) {
        // The sections of one object file share its path's text, and a map
        // names few object files, often in turn: the answer for a text is
        // kept for the next sections that hold the same one.
        struct Answer {
            const void* data = nullptr;
            std::size_t size = 0;
            bool known = false;
            bool agrees = false;
        };
        std::array<Answer, 64> answers{};
        std::vector<std::uint8_t> kinds(sections.size());
        std::size_t i = 0;
        for (const Section& s : sections) {
            const auto tag = static_cast<std::size_t>(s.sectname().tag());
            std::uint8_t kind = kindCount;
            if (countsKind(s.sectname().tag())) {
                const types::TextView path = types::objectpath(s.object());
                Answer& a = answers[(reinterpret_cast<std::uintptr_t>(path.data()) >> 4) % answers.size()];
                if (!a.known || a.data != path.data() || a.size != path.size())
                    a = Answer{path.data(), path.size(), true, inProject(path)};
                if (a.agrees) kind = static_cast<std::uint8_t>(tag);
            }
            kinds[i++] = kind;
        }
        return kinds;
    }

    // Sorts all_[from, to) stably by size, ascending, with `spare` for room.
    void sortBySize(std::size_t from, std::size_t to, std::vector<Counted>& spare) {
        if (to - from < 2) return;
        Counted* first = all_.data() + from;
        Counted* last = all_.data() + to;
        bool fit = true;
        std::int64_t lo = first->size, hi = lo;
        for (const Counted* c = first; c != last; ++c) {
            fit = fit && c->fits();
            lo = std::min(lo, c->size);
            hi = std::max(hi, c->size);
        }
        if (!fit) {
            std::stable_sort(first, last, [](const Counted& a, const Counted& b) {
                if (a.fits() && b.fits()) return a.size < b.size;
                return a.sectsize() < b.sectsize();
            });
            return;
        }
        // A stable radix sort on the size's offset from the smallest, eleven
        // bits at a time from the lowest; a digit that is the same for all
        // takes no pass.
        constexpr int digitBits = 11;
        constexpr std::uint64_t digitMask = (std::uint64_t{1} << digitBits) - 1;
        const std::uint64_t base = static_cast<std::uint64_t>(lo);
        const int bits = std::bit_width(static_cast<std::uint64_t>(hi) - base);
        const std::size_t n = to - from;
        Counted* from_ = first;
        Counted* into = spare.data();
        for (int shift = 0; shift < bits; shift += digitBits) {
            std::array<std::size_t, digitMask + 1> at{};
            auto digit = [&](const Counted& c) {
                return ((static_cast<std::uint64_t>(c.size) - base) >> shift) & digitMask;
            };
            for (std::size_t i = 0; i < n; ++i) ++at[digit(from_[i])];
            if (std::find(at.begin(), at.end(), n) != at.end()) continue;
            std::size_t sum = 0;
            for (std::size_t& a : at) sum += std::exchange(a, sum);
            for (std::size_t i = 0; i < n; ++i) into[at[digit(from_[i])]++] = from_[i];
            std::swap(from_, into);
        }
        if (from_ != first) std::copy(from_, from_ + n, first);
    }

    std::vector<Counted> all_;
    std::array<std::size_t, kindCount + 1> begin_{};
};

Integer sumSizes(const Counted* first, const Counted* last) {
    // Sizes add up in a machine word while the sum fits it. When the next
    // word would not fit, the word so far moves into the unbounded total and
    // the word starts again from that size; a size beyond a word goes
    // straight into the unbounded total.
    Integer total = 0;
    std::int64_t word = 0;
    for (const Counted* c = first; c != last; ++c) {
        std::int64_t sum;
        if (!c->fits()) {
            total += c->sectsize();
        } else if (__builtin_add_overflow(word, c->size, &sum)) {
            total += word;
            word = c->size;
        } else {
            word = sum;
        }
    }
    total += word;
    return total;
}

// ---------------------------------------------------------------- output

// The bytes that the characters of a text take at most in UTF-8: one each
// for ASCII ones, so that a long name or path takes no more room than it
// needs.
template <class In>
constexpr std::size_t maxBytesPerChar = sizeof(In) == 1 ? 1 : util::maxUnits<char>;
template <class In>
std::size_t maxBytes(std::basic_string_view<In> chars) {
    return chars.size() * maxBytesPerChar<In>;
}
std::size_t maxBytes(types::TextView text) {
    return text.visit([](auto chars) { return maxBytes(chars); });
}

// Writes the characters of a text as UTF-8 bytes.
char* putChars(types::TextView text, char* out) {
    return text.visit([out](auto chars) { return util::putChars(chars, out); });
}

// Gathers the report text as UTF-8 and hands it to the sink in pieces of
// about `pieceSize` bytes, each ending where a character ends: large enough
// that a long listing takes few writes. A line up to a piece long goes into
// one piece; a longer one is written in parts of at most a piece.
class Writer {
public:
    static constexpr std::size_t pieceSize = std::size_t{1} << 18;

    explicit Writer(const Utf8Sink& sink) : sink_(sink), text_(2 * pieceSize) {}

    // Room for `n` more bytes; `commit` tells where they end.
    char* room(std::size_t n) {
        if (text_.size() - used_ < n) {
            finish();
            if (text_.size() < n) text_.resize(n);
        }
        return text_.data() + used_;
    }
    void commit(char* end) { used_ = static_cast<std::size_t>(end - text_.data()); }

    void append(StrView s) { commit(util::putChars(s, room(maxBytes(s)))); }

    // A text or a run of spaces of any length, in parts of at most a piece.
    void text(types::TextView t) {
        t.visit([this](auto chars) {
            const std::size_t most = pieceSize / maxBytesPerChar<typename decltype(chars)::value_type>;
            while (!chars.empty()) {
                const auto part = chars.substr(0, std::min(chars.size(), most));
                commit(util::putChars(part, room(maxBytes(part))));
                chars.remove_prefix(part.size());
            }
        });
    }
    void put(char c) {
        *room(1) = c;
        ++used_;
    }
    void spaces(std::size_t n) {
        while (n > 0) {
            const std::size_t k = std::min(n, pieceSize);
            commit(std::fill_n(room(k), k, ' '));
            n -= k;
        }
    }
    void endLine() {
        put('\n');
        if (used_ >= pieceSize) finish();
    }
    void finish() {
        if (used_ == 0) return;
        sink_(std::string_view(text_.data(), used_));
        used_ = 0;
    }

private:
    const Utf8Sink& sink_;
    std::vector<char> text_;
    std::size_t used_ = 0;
};

// The formats of the report, of an integer ("%d") or of a text ("%s"); a
// format of the other kind, or with text around its field that is not
// ASCII (so that its length in characters is its length in bytes), stops
// the compilation.
consteval util::Format reportFormat(StrView format, char32_t conversion) {
    for (const char32_t c : format)
        if (c >= 0x80) throw "not ASCII";
    const util::Format f(format);
    if (f.conversion() != conversion) throw "not a format of its kind";
    return f;
}
consteval util::Format numberFormat(StrView format) { return reportFormat(format, U'd'); }
consteval util::Format textFormat(StrView format) { return reportFormat(format, U's'); }

// The fields of a listing line, joined by single spaces: the size, the
// display name and the shortened object path.
constexpr util::Format kSizeField = numberFormat(U"%6d");
constexpr util::Format kNameField = textFormat(U"%35s");
constexpr util::Format kPathField = textFormat(U"%-35s");
constexpr char kFieldSeparator = ' ';

void listingLine(const Counted& c, Writer& out) {
    const types::DisplayName name = types::displayName(c.sectname());
    const types::TextView object = shortPath(*c.section);
    const util::DecimalDigits size = c.fits() ? util::DecimalDigits(c.size) : util::DecimalDigits(c.sectsize());
    // The fields' fill and the texts themselves.
    const std::size_t length = kSizeField.length(size.size()) + 2 + kNameField.length(name.size()) - name.size() +
                               maxBytes(name.first) + maxBytes(name.second) +
                               kPathField.length(object.size()) - object.size() + maxBytes(object);
    if (length > Writer::pieceSize) {
        // A line longer than a piece goes out in parts.
        static_assert(kNameField.before().empty() && kNameField.after().empty() && kPathField.before().empty() &&
                      kPathField.after().empty());
        out.commit(kSizeField.write(out.room(kSizeField.length(size.size())), size));
        out.put(kFieldSeparator);
        out.spaces(kNameField.fillBefore(name.size()));
        out.text(name.first);
        out.text(name.second);
        out.spaces(kNameField.fillAfter(name.size()));
        out.put(kFieldSeparator);
        out.spaces(kPathField.fillBefore(object.size()));
        out.text(object);
        out.spaces(kPathField.fillAfter(object.size()));
        return;
    }
    char* p = out.room(length);
    p = kSizeField.write(p, size);
    *p++ = kFieldSeparator;
    p = kNameField.write(p, name.size(), [&name](char* o) { return putChars(name.second, putChars(name.first, o)); });
    *p++ = kFieldSeparator;
    out.commit(kPathField.write(p, object.size(), [&object](char* o) { return putChars(object, o); }));
}

// The lines of the sections from `last` back to `first`: largest first.
void listSections(const Counted* first, const Counted* last, Writer& out) {
    // The sections lie anywhere in memory, and their names anywhere else:
    // fetch the sections of later lines early, and the names of the lines
    // in between, whose sections have come in by then.
    constexpr std::ptrdiff_t ahead = 16;
    for (const Counted* c = last; c != first;) {
        --c;
        if (c - first >= ahead) __builtin_prefetch((c - ahead)->section);
        if (c - first >= ahead / 2) (c - ahead / 2)->section->sectname().prefetch();
        listingLine(*c, out);
        out.endLine();
    }
}

// The total lines.
constexpr util::Format kFlashLine = numberFormat(U"Flash: %8d");
constexpr util::Format kRamLine = numberFormat(U"Ram:   %8d");
constexpr util::Format kTextLine = numberFormat(U"Text:  %8d");
constexpr util::Format kRodataLine = numberFormat(U"Rodata:%8d");
constexpr util::Format kDataLine = numberFormat(U"Data:  %8d");
constexpr util::Format kBssLine = numberFormat(U"Bss:   %8d");
constexpr util::Format kCommonLine = numberFormat(U"Common:%8d");

}  // namespace

void writeReportUtf8(const types::LinkMapFile& map, const ReportOptions& options, const Utf8Sink& sink) {
    // Which kinds are listed, in tag order; only those need their order.
    std::array<bool, kindCount> listed{};
    listed[static_cast<std::size_t>(Tag::Text)] = options.verboseText();
    listed[static_cast<std::size_t>(Tag::Data)] = options.verboseData();
    listed[static_cast<std::size_t>(Tag::Bss)] = options.verboseBss();
    listed[static_cast<std::size_t>(Tag::Rodata)] = options.verboseRodata();
    listed[static_cast<std::size_t>(Tag::Common)] = options.verboseCommon();
    const ByKind kinds(map.sections(), listed);
    auto sum = [&kinds](Tag tag) { return sumSizes(kinds.begin(tag), kinds.end(tag)); };
    const Integer text = sum(Tag::Text);
    const Integer rodata = sum(Tag::Rodata);
    const Integer data = sum(Tag::Data);
    const Integer bss = sum(Tag::Bss);
    const Integer common = sum(Tag::Common);
    const Integer flash = text + rodata;
    const Integer ram = data + bss + common;

    Writer out(sink);
    auto item = [&](StrView fixed) {
        out.append(fixed);
        out.endLine();
    };
    // A total line: its label of seven characters and "%8d" of the total.
    auto total = [&](const util::Format& format, const Integer& n) {
        const util::DecimalDigits digits(n);
        out.commit(format.write(out.room(format.length(digits.size())), digits));
        out.endLine();
    };
    // A listing item: the lines of its kind when it is listed, then the
    // item's own line feed.
    auto listing = [&](Tag tag) {
        if (listed[static_cast<std::size_t>(tag)]) listSections(kinds.begin(tag), kinds.end(tag), out);
        out.endLine();
    };

    item(U"QIRN Linker Map Analysis:");
    item(U"");
    total(kFlashLine, flash);
    total(kRamLine, ram);
    item(U"-----");
    total(kTextLine, text);
    listing(Tag::Text);
    total(kRodataLine, rodata);
    listing(Tag::Rodata);
    total(kDataLine, data);
    listing(Tag::Data);
    total(kBssLine, bss);
    listing(Tag::Bss);
    total(kCommonLine, common);
    listing(Tag::Common);
    out.finish();
}

Str report(const types::LinkMapFile& map, const ReportOptions& options) {
    std::string text;
    writeReportUtf8(map, options, [&text](std::string_view piece) { text.append(piece); });
    return util::fromUtf8(text);
}

}  // namespace quorvel::report
