#include "quorvel/report/report.hpp"

#include "quorvel/util/format.hpp"
#include "quorvel/util/path.hpp"

#include <algorithm>
#include <array>
#include <bit>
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
constexpr StrView kProjectPrefix = U"src/targets/uc3/bsp/qirn";

const std::vector<Str>& projectComponents() {
    static const std::vector<Str> components = util::slice_path(kProjectPrefix);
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
        plain_ = util::join(U"/", components_) == kProjectPrefix;
    }
    bool agrees(types::TextView path) const {
        return path.visit([this](auto chars) {
            using Char = typename decltype(chars)::value_type;
            const StrView prefix = kProjectPrefix;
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

using Tag = SectionName::Tag;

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
    const std::size_t cut = kProjectPrefix.size();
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
            if (tag < kindCount) {
                const types::TextView path = types::objectpath(s.object());
                Answer& a = answers[(reinterpret_cast<std::uintptr_t>(path.data()) >> 4) % answers.size()];
                if (!a.known || a.data != path.data() || a.size != path.size())
                    a = Answer{path.data(), path.size(), true, project.agrees(path)};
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

// Writes the characters of a text as code points, or as UTF-8 bytes.
template <class Char>
Char* putChars(types::TextView text, Char* out) {
    return text.visit([out](auto chars) { return util::putChars(chars, out); });
}

// Gathers the report text and hands it to the sink in pieces of about
// `pieceSize` units, each ending where a character ends: large enough that
// a long listing takes few writes.
template <class Char>
class Writer {
public:
    using View = std::basic_string_view<Char>;
    using PieceSink = std::function<void(View)>;
    static constexpr std::size_t pieceSize = std::size_t{1} << 18;

    explicit Writer(const PieceSink& sink) : sink_(sink), text_(2 * pieceSize) {}

    // Room for `n` more units; `commit` tells where they end.
    Char* room(std::size_t n) {
        if (text_.size() - used_ < n) {
            finish();
            if (text_.size() < n) text_.resize(n);
        }
        return text_.data() + used_;
    }
    void commit(Char* end) { used_ = static_cast<std::size_t>(end - text_.data()); }

    void append(StrView s) { commit(util::putChars(s, room(s.size() * util::maxUnits<Char>))); }

    // A text or a run of spaces of any length, in parts of at most a piece.
    void text(types::TextView t) {
        t.visit([this](auto chars) {
            constexpr std::size_t unit = sizeof(chars[0]) == 1 ? 1 : util::maxUnits<Char>;
            while (!chars.empty()) {
                const auto part = chars.substr(0, std::min(chars.size(), pieceSize / unit));
                commit(util::putChars(part, room(part.size() * unit)));
                chars.remove_prefix(part.size());
            }
        });
    }
    void put(char c) {
        *room(1) = Char(c);
        ++used_;
    }
    void spaces(std::size_t n) {
        while (n > 0) {
            const std::size_t k = std::min(n, pieceSize);
            commit(std::fill_n(room(k), k, Char(' ')));
            n -= k;
        }
    }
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

// The formats of the report, of an integer ("%d") or of a text ("%s"); a
// format of the other kind stops the compilation.
consteval util::Format numberFormat(StrView format) {
    const util::Format f(format);
    if (f.conversion() != U'd') throw "not a format of an integer";
    return f;
}
consteval util::Format textFormat(StrView format) {
    const util::Format f(format);
    if (f.conversion() != U's') throw "not a format of a text";
    return f;
}

// The fields of a listing line, joined by single spaces: the size, the
// display name and the shortened object path.
constexpr util::Format kSizeField = numberFormat(U"%6d");
constexpr util::Format kNameField = textFormat(U"%35s");
constexpr util::Format kPathField = textFormat(U"%-35s");
constexpr char kFieldSeparator = ' ';

// The units that the characters of a text take at most: as many as the
// text has of ASCII ones, so that a long name or path takes no more room
// than it needs.
template <class Char>
std::size_t units(types::TextView text) {
    return text.visit([](auto chars) { return chars.size() * (sizeof(chars[0]) == 1 ? 1 : util::maxUnits<Char>); });
}

template <class Char>
void listingLine(const Counted& c, Writer<Char>& out) {
    const types::DisplayName name = types::displayName(c.sectname());
    const types::TextView object = shortPath(*c.section);
    const util::DecimalDigits size = c.fits() ? util::DecimalDigits(c.size) : util::DecimalDigits(c.sectsize());
    // The fields' fill and the texts themselves.
    const std::size_t length = kSizeField.length(size.size()) + 2 + kNameField.length(name.size()) - name.size() +
                               units<Char>(name.first) + units<Char>(name.second) +
                               kPathField.length(object.size()) - object.size() + units<Char>(object);
    if (length > Writer<Char>::pieceSize) {
        // A line longer than a piece goes out in pieces.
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
    Char* p = out.room(length);
    p = kSizeField.write(p, size);
    *p++ = Char(kFieldSeparator);
    p = kNameField.write(p, name.size(), [&name](Char* o) { return putChars(name.second, putChars(name.first, o)); });
    *p++ = Char(kFieldSeparator);
    out.commit(kPathField.write(p, object.size(), [&object](Char* o) { return putChars(object, o); }));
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

// The total lines.
constexpr util::Format kFlashLine = numberFormat(U"Flash: %8d");
constexpr util::Format kRamLine = numberFormat(U"Ram:   %8d");
constexpr util::Format kTextLine = numberFormat(U"Text:  %8d");
constexpr util::Format kRodataLine = numberFormat(U"Rodata:%8d");
constexpr util::Format kDataLine = numberFormat(U"Data:  %8d");
constexpr util::Format kBssLine = numberFormat(U"Bss:   %8d");
constexpr util::Format kCommonLine = numberFormat(U"Common:%8d");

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
    auto total = [&](const util::Format& format, const Integer& n) {
        const util::DecimalDigits digits(n);
        out.commit(format.write(out.room(format.length(digits.size()) * util::maxUnits<Char>), digits));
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
    total(kFlashLine, flash);
    total(kRamLine, ram);
    item(U"-----");
    total(kTextLine, text);
    listing(options.verboseText(), Tag::Text);
    total(kRodataLine, rodata);
    listing(options.verboseRodata(), Tag::Rodata);
    total(kDataLine, data);
    listing(options.verboseData(), Tag::Data);
    total(kBssLine, bss);
    listing(options.verboseBss(), Tag::Bss);
    total(kCommonLine, common);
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
