// The flash and RAM size report of the project's own sections.
#pragma once

#include "quorvel/types/records.hpp"

#include <functional>
#include <string_view>

namespace quorvel::report {

class ReportOptions {
public:
    ReportOptions(bool verboseText, bool verboseData, bool verboseBss, bool verboseRodata,
                  bool verboseCommon)
        : text_(verboseText), data_(verboseData), bss_(verboseBss), rodata_(verboseRodata),
          common_(verboseCommon) {}
    bool verboseText() const { return text_; }
    bool verboseData() const { return data_; }
    bool verboseBss() const { return bss_; }
    bool verboseRodata() const { return rodata_; }
    bool verboseCommon() const { return common_; }

private:
    bool text_, data_, bss_, rodata_, common_;
};

// Whether the report counts sections of a kind: text, data, bss, rodata and
// common sections.
bool countsKind(types::SectionName::Tag tag);
// Whether the report counts sections of an object path: one whose
// components agree with the project directory's, pairwise as far as both
// go.
bool inProject(types::TextView objectPath);

// Receives the report text as UTF-8 bytes, in consecutive pieces, in order.
using Utf8Sink = std::function<void(std::string_view)>;

// Writes the report text to `sink` while producing it, in pieces that each
// end where a character ends; the pieces joined are the text that `report`
// gives. A piece is about 256 KiB: only a line longer than that makes one
// larger.
void writeReportUtf8(const types::LinkMapFile& map, const ReportOptions& options, const Utf8Sink& sink);

// The whole report text: fifteen items, each followed by a line feed.
Str report(const types::LinkMapFile& map, const ReportOptions& options);

}  // namespace quorvel::report
