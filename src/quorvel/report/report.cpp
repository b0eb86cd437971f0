#include "quorvel/report/report.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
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

// A path agrees with the project directory when its components and the
// project's are equal pairwise for as many pairs as both lists have.
bool inProject(const Str& path) {
    const std::vector<Str> components = util::slice_path(path);
    const std::vector<Str>& project = projectComponents();
    const std::size_t n = std::min(components.size(), project.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (components[i] != project[i]) return false;
    }
    return true;
}

// The counted sections in map order, each with its object path shortened
// by the length of the project directory's text.
std::vector<Section> selectProjectSections(const std::vector<Section>& sections) {
    const std::size_t cut = projectPrefix().size();
    std::vector<Section> kept;
    for (const Section& s : sections) {
        const Str& path = types::objectpath(s.object());
        if (!inProject(path)) continue;
        Str shortened = path.size() > cut ? path.substr(cut) : Str();
        kept.emplace_back(s.sectname(), s.addr(), s.sectsize(), types::Object(std::move(shortened)));
    }
    return kept;
}

// Largest first; of equal sizes, the section later in the map first.
void orderBySize(std::vector<Section>& sections) {
    std::stable_sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) {
        return a.sectsize() < b.sectsize();
    });
    std::reverse(sections.begin(), sections.end());
}

constexpr std::size_t kindCount = 7;
using ByKind = std::array<std::vector<Section>, kindCount>;

// One list per alternative of SectionName, in tag order.
ByKind partitionByKind(const std::vector<Section>& ordered) {
    ByKind kinds;
    for (const Section& s : ordered) {
        kinds[static_cast<std::size_t>(s.sectname().tag())].push_back(s);
    }
    return kinds;
}

const std::vector<Section>& ofKind(const ByKind& kinds, SectionName::Tag tag) {
    return kinds[static_cast<std::size_t>(tag)];
}

Integer sumSizes(const std::vector<Section>& sections) {
    Integer total = 0;
    for (const Section& s : sections) total += s.sectsize();
    return total;
}

Str listingLine(const Section& s) {
    static const Str sizeFormat = U"%6d";
    static const Str nameFormat = U"%35s";
    static const Str pathFormat = U"%-35s";
    static const Str separator = U" ";
    return util::join(separator, {util::uprintf(sizeFormat, s.sectsize()),
                                  util::uprintf(nameFormat, types::ppSectionName(s.sectname())),
                                  util::uprintf(pathFormat, types::objectpath(s.object()))});
}

Str listSections(const std::vector<Section>& sections) {
    Str out;
    for (const Section& s : sections) {
        out.append(listingLine(s));
        out.push_back(U'\n');
    }
    return out;
}

}  // namespace

Str report(const types::LinkMapFile& map, const ReportOptions& options) {
    using Tag = SectionName::Tag;
    static const Str flashFormat = U"Flash: %8d";
    static const Str ramFormat = U"Ram:   %8d";
    static const Str textFormat = U"Text:  %8d";
    static const Str rodataFormat = U"Rodata:%8d";
    static const Str dataFormat = U"Data:  %8d";
    static const Str bssFormat = U"Bss:   %8d";
    static const Str commonFormat = U"Common:%8d";

    std::vector<Section> counted = selectProjectSections(map.sections());
    orderBySize(counted);
    const ByKind kinds = partitionByKind(counted);

    const Integer text = sumSizes(ofKind(kinds, Tag::Text));
    const Integer rodata = sumSizes(ofKind(kinds, Tag::Rodata));
    const Integer data = sumSizes(ofKind(kinds, Tag::Data));
    const Integer bss = sumSizes(ofKind(kinds, Tag::Bss));
    const Integer common = sumSizes(ofKind(kinds, Tag::Common));
    const Integer flash = text + rodata;
    const Integer ram = data + bss + common;

    auto listing = [&](bool on, Tag tag) { return on ? listSections(ofKind(kinds, tag)) : Str(); };

    const std::array<Str, 15> items = {
        U"QIRN Linker Map Analysis:",
        U"",
        util::uprintf(flashFormat, flash),
        util::uprintf(ramFormat, ram),
        U"-----",
        util::uprintf(textFormat, text),
        listing(options.verboseText(), Tag::Text),
        util::uprintf(rodataFormat, rodata),
        listing(options.verboseRodata(), Tag::Rodata),
        util::uprintf(dataFormat, data),
        listing(options.verboseData(), Tag::Data),
        util::uprintf(bssFormat, bss),
        listing(options.verboseBss(), Tag::Bss),
        util::uprintf(commonFormat, common),
        listing(options.verboseCommon(), Tag::Common),
    };
    Str out;
    for (const Str& item : items) {
        out.append(item);
        out.push_back(U'\n');
    }
    return out;
}

}  // namespace quorvel::report
