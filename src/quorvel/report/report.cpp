#include "quorvel/report/report.hpp"

#include "quorvel/util/path.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
const Str& projectPrefix() {
    static const Str prefix = U"src/targets/uc3/bsp/qirn";
    return prefix;
}

const std::vector<Str>& projectComponents() {
    static const std::vector<Str> components = util::slice_path(projectPrefix());
    return components;
}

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

// Whether the object path of a section agrees with the project directory
// (its components with the project's, pairwise as far as both go).
class ProjectFilter {
public:
    ProjectFilter() : components_(projectComponents()) {
        // When the prefix is written as its components joined by "/", a path
        // that begins with the prefix followed by "/" or by nothing has those
        // components first, and agrees without further walking.
        plain_ = util::join(U"/", components_) == projectPrefix();
    }
    bool agrees(types::TextView path) const {
        return path.visit([this](auto chars) {
            using Char = typename decltype(chars)::value_type;
            const StrView prefix = projectPrefix();
            if (plain_ && chars.size() >= prefix.size() &&
                util::PathComponent<Char>{false, chars.substr(0, prefix.size())}.equals(prefix) &&
                (chars.size() == prefix.size() || chars[prefix.size()] == Char('/'))) {
                return true;
            }
            return componentsAgree(chars, components_);
        });
    }

private:
    const std::vector<Str>& components_;
    bool plain_ = false;
};

// A size in a machine word, when it fits one.
bool toWord(const Integer& n, std::int64_t& word) {
    if (n < std::numeric_limits<std::int64_t>::min() ||
        n > std::numeric_limits<std::int64_t>::max()) {
        return false;
    }
    word = n.convert_to<std::int64_t>();
    return true;
}

using Tag = SectionName::Tag;

types::TextView orDefault(types::TextView text, StrView fallback) {
    return text.empty() ? types::TextView(fallback) : text;
}

// The display name of a listed section, the one that ppSectionName gives,
// as a view of the name's own text or of a constant one. Only the five
// counted kinds are ever listed.
types::TextView listedName(const SectionName& n) {
    switch (n.tag()) {
        case Tag::Text: return orDefault(n.first(), U".text");
        case Tag::Data: return orDefault(n.first(), U".data");
        case Tag::Bss: return orDefault(n.first(), U".bss");
        case Tag::Rodata: return orDefault(n.first(), U".rodata");
        case Tag::Common: return StrView(U"Common");
        case Tag::Primary:
        case Tag::Other: break;  // never listed
    }
    return n.first();
}

// The kinds that count, the first five alternatives of SectionName: Text,
// Data, Bss, Rodata and Common.
constexpr std::size_t kindCount = 5;
static_assert(static_cast<std::size_t>(Tag::Common) + 1 == kindCount);

// A counted section: the map's section, and its size in a machine word
// when the size fits one (kNoWord otherwise, and for the one size that
// stands for it, which is then read from the section like any other).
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
    const std::size_t cut = projectPrefix().size();
    const types::TextView path = types::objectpath(s.object());
    return path.size() > cut ? path.substr(cut) : types::TextView();
}

// The counted sections of each kind that counts (in tag order),
// each list in ascending order of size, sections of equal size in map
// order: read backwards, largest first and of equal sizes the later first.
class ByKind {
public:
    explicit ByKind(const types::SectionList& sections) {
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
            largest = std::max(largest, sizes[k]);
        }
        begin_[kindCount] = at;
        all_.resize(at);
        std::array<std::size_t, kindCount> next{};
        for (std::size_t k = 0; k < kindCount; ++k) next[k] = begin_[k];
        std::size_t i = 0;
        for (const Section& s : sections) {
            const std::uint8_t k = kinds[i++];
            if (k == kindCount) continue;
            std::int64_t word;
            all_[next[k]++] = Counted{&s, s.sectsizeWord(word) ? word : Counted::kNoWord};
        }
        std::vector<Counted> spare(largest);
        for (std::size_t k = 0; k < kindCount; ++k) sortBySize(begin_[k], begin_[k + 1], spare);
    }

    // The counted sections of a kind, smallest first.
    const Counted* begin(Tag tag) const { return all_.data() + begin_[static_cast<std::size_t>(tag)]; }
    const Counted* end(Tag tag) const { return all_.data() + begin_[static_cast<std::size_t>(tag) + 1]; }

private:
    // The kind of each section of the map when it is counted, kindCount
    // when it is not.
    static std::vector<std::uint8_t> select(const types::SectionList& sections) {
        static const ProjectFilter project;
        std::vector<std::uint8_t> kinds(sections.size());
        bool haveLast = false;
        const void* lastPath = nullptr;
        std::size_t lastSize = 0;
        bool lastAgrees = false;
        std::size_t i = 0;
        for (const Section& s : sections) {
            const types::TextView path = types::objectpath(s.object());
            // Sections of one object file mostly follow each other and share
            // its path's text: the answer for the last one holds for them.
            if (!haveLast || path.data() != lastPath || path.size() != lastSize) {
                haveLast = true;
                lastPath = path.data();
                lastSize = path.size();
                lastAgrees = project.agrees(path);
            }
            const auto tag = static_cast<std::size_t>(s.sectname().tag());
            kinds[i++] = static_cast<std::uint8_t>(lastAgrees && tag < kindCount ? tag : kindCount);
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
    // Sizes add up in a machine word while they fit it; the rest, and what
    // would overflow it, in the unbounded total.
    Integer total = 0;
    std::int64_t word = 0;
    for (const Counted* c = first; c != last; ++c) {
        if (!c->fits() || __builtin_add_overflow(word, c->size, &word)) total += c->sectsize();
    }
    total += word;
    return total;
}

// ---------------------------------------------------------------- output

// The decimal digits of a machine word, "-" in front of a negative one.
class WordDigits {
public:
    explicit WordDigits(std::int64_t n) {
        size_ = static_cast<std::size_t>(std::to_chars(bytes_, bytes_ + sizeof bytes_, n).ptr -
                                         bytes_);
    }
    std::size_t size() const { return size_; }
    template <class Char>
    Char* copyTo(Char* out) const {
        return std::copy(bytes_, bytes_ + size_, out);
    }

private:
    char bytes_[24];
    std::size_t size_;
};

// The report text goes out either as code points (Char = char32_t) or as
// UTF-8 bytes (Char = char). The units one character takes at most:
template <class Char>
constexpr std::size_t maxUnits = sizeof(Char) == 1 ? 4 : 1;

// Writes the characters of a text as code points, or as UTF-8 bytes.
char32_t* putChars(types::TextView field, char32_t* out) {
    return field.visit([out](auto chars) { return std::copy(chars.begin(), chars.end(), out); });
}
char* putChars(types::TextView field, char* out) {
    return field.visit([out](auto chars) {
        char* o = out;
        if constexpr (sizeof(typename decltype(chars)::value_type) == 1) {
            o = std::copy(chars.begin(), chars.end(), o);  // ASCII bytes are UTF-8 bytes
        } else {
            for (const char32_t c : chars) o = util::encodeUtf8(c, o);
        }
        return o;
    });
}

// Gathers the report text and hands it to the sink in pieces of about
// `pieceSize` units, each ending where a character ends.
template <class Char>
class Writer {
public:
    using View = std::basic_string_view<Char>;
    using PieceSink = std::function<void(View)>;
    static constexpr std::size_t pieceSize = std::size_t{1} << 14;

    explicit Writer(const PieceSink& sink) : sink_(sink), text_(2 * pieceSize) {}

    // Room for `n` more characters; `commit` tells where they end.
    Char* room(std::size_t n) {
        n *= maxUnits<Char>;
        if (text_.size() - used_ < n) {
            finish();
            if (text_.size() < n) text_.resize(n);
        }
        return text_.data() + used_;
    }
    void commit(Char* end) { used_ = static_cast<std::size_t>(end - text_.data()); }

    void append(StrView s) { commit(putChars(types::TextView(s), room(s.size()))); }
    void endLine() {
        *room(1) = Char('\n');
        if (++used_ >= pieceSize) finish();
    }
    void finish() {
        if (used_ == 0) return;
        sink_(View(text_.data(), used_));
        used_ = 0;
    }

private:
    const PieceSink& sink_;
    std::vector<Char> text_;
    std::size_t used_ = 0;
};

// A field right-aligned ("%<width>s", "%<width>d") or left-aligned
// ("%-<width>s") in `width` characters, filled with spaces; never cut.
template <class Char>
Char* right(Char* out, types::TextView field, std::size_t width) {
    if (field.size() < width) out = std::fill_n(out, width - field.size(), Char(' '));
    return putChars(field, out);
}
template <class Char>
Char* right(Char* out, const WordDigits& digits, std::size_t width) {
    if (digits.size() < width) out = std::fill_n(out, width - digits.size(), Char(' '));
    return digits.copyTo(out);
}
template <class Char>
Char* left(Char* out, types::TextView field, std::size_t width) {
    out = putChars(field, out);
    if (field.size() < width) out = std::fill_n(out, width - field.size(), Char(' '));
    return out;
}

// "%<width>d" of an integer.
template <class Char>
void writeNumber(Writer<Char>& out, const Integer& n, std::size_t width) {
    std::int64_t word = 0;
    if (toWord(n, word)) {
        const WordDigits digits(word);
        out.commit(right(out.room(std::max(width, digits.size())), digits, width));
    } else {
        const Str digits = util::decimal(n);
        out.commit(right(out.room(std::max(width, digits.size())), StrView(digits), width));
    }
}

constexpr std::size_t sizeWidth = 6;
constexpr std::size_t nameWidth = 35;
constexpr std::size_t pathWidth = 35;

// Size "%6d", display name "%35s" and object path "%-35s", joined by
// single spaces.
template <class Char>
void listingLine(const Counted& c, Writer<Char>& out) {
    const types::TextView name = listedName(c.sectname());
    const types::TextView object = shortPath(*c.section);
    Str digits;  // the size, when it does not fit a machine word
    if (!c.fits()) digits = util::decimal(c.sectsize());
    const WordDigits word(c.fits() ? c.size : 0);
    const std::size_t sizeLength = c.fits() ? word.size() : digits.size();
    Char* p = out.room(std::max(sizeWidth, sizeLength) + std::max(nameWidth, name.size()) +
                       std::max(pathWidth, object.size()) + 2);
    p = c.fits() ? right(p, word, sizeWidth) : right(p, StrView(digits), sizeWidth);
    *p++ = Char(' ');
    p = right(p, name, nameWidth);
    *p++ = Char(' ');
    out.commit(left(p, object, pathWidth));
}

// The lines of the sections from `last` back to `first`: largest first.
template <class Char>
void listSections(const Counted* first, const Counted* last, Writer<Char>& out) {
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

template <class Char>
void writeReportAs(const types::LinkMapFile& map, const ReportOptions& options,
                   const typename Writer<Char>::PieceSink& sink) {
    const ByKind kinds(map.sections());
    auto sum = [&kinds](Tag tag) { return sumSizes(kinds.begin(tag), kinds.end(tag)); };
    const Integer text = sum(Tag::Text);
    const Integer rodata = sum(Tag::Rodata);
    const Integer data = sum(Tag::Data);
    const Integer bss = sum(Tag::Bss);
    const Integer common = sum(Tag::Common);
    const Integer flash = text + rodata;
    const Integer ram = data + bss + common;

    Writer<Char> out(sink);
    auto item = [&](StrView fixed) {
        out.append(fixed);
        out.endLine();
    };
    // A total line: its label of seven characters and "%8d" of the total.
    auto total = [&](StrView label, const Integer& n) {
        out.append(label);
        writeNumber(out, n, 8);
        out.endLine();
    };
    // A listing item: the lines of its kind when the switch is on, then
    // the item's own line feed.
    auto listing = [&](bool on, Tag tag) {
        if (on) listSections(kinds.begin(tag), kinds.end(tag), out);
        out.endLine();
    };

    item(U"QIRN Linker Map Analysis:");
    item(U"");
    total(U"Flash: ", flash);
    total(U"Ram:   ", ram);
    item(U"-----");
    total(U"Text:  ", text);
    listing(options.verboseText(), Tag::Text);
    total(U"Rodata:", rodata);
    listing(options.verboseRodata(), Tag::Rodata);
    total(U"Data:  ", data);
    listing(options.verboseData(), Tag::Data);
    total(U"Bss:   ", bss);
    listing(options.verboseBss(), Tag::Bss);
    total(U"Common:", common);
    listing(options.verboseCommon(), Tag::Common);
    out.finish();
}

}  // namespace

void writeReport(const types::LinkMapFile& map, const ReportOptions& options, const Sink& sink) {
    writeReportAs<char32_t>(map, options, sink);
}

void writeReportUtf8(const types::LinkMapFile& map, const ReportOptions& options, const Utf8Sink& sink) {
    writeReportAs<char>(map, options, sink);
}

Str report(const types::LinkMapFile& map, const ReportOptions& options) {
    Str text;
    writeReport(map, options, [&text](StrView piece) { text.append(piece); });
    return text;
}

}  // namespace quorvel::report
