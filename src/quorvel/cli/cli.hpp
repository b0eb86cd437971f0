// The program entry: the command line, its option parser and usage text, and
// the run of one map file.
#pragma once

#include "quorvel/platform/platform.hpp"
#include "quorvel/quorvel.hpp"
#include "quorvel/util/text.hpp"

#include <functional>
#include <vector>

namespace quorvel::cli {

// What an option does to the report switches.
using Action = std::function<ReportOptions(const ReportOptions&)>;

// The argument descriptor of an option. Every option of this program takes
// no argument.
struct NoArg {
    Action action;
};

struct Option {
    std::vector<char32_t> shortOpts;
    std::vector<Str> longOpts;
    NoArg argDescr;
    Str help;
};

// How options and operands may be ordered: this program mixes them freely.
enum class ArgOrder { Permute };

struct GetOptResult {
    std::vector<Action> actions;    // of the recognised options
    std::vector<Str> operands;      // the file arguments
    std::vector<Str> unrecognized;  // each as recorded, e.g. "-x" or "--foo=bar"
    std::vector<Str> errors;        // ambiguity and argument-not-allowed texts
};

ReportOptions defaultReportOptions();

// The six options, in the order of the usage rows.
const std::vector<Option>& commandLineOptions();

// Splits `args` into options, operands and option errors.
GetOptResult getOpt(ArgOrder order, const std::vector<Option>& options,
                    const std::vector<Str>& args);

// The header line, then one row per option.
Str usageInfo(StrView header, const std::vector<Option>& options);

// "unrecognized option `<u>'\n".
Str errUnrec(StrView option);

// "Usage: <progName> [OPTION...] file".
Str usageHeader(StrView progName);

// The text of a map file read through `read`, the way runMapFile reads a
// file: on demand, one read to a piece.
parse::Input mapFileInput(parse::ReadFn read);

// Reads the map file at `path` (as it stands) and writes the report, or
// "Left " and the parse error, to `out`. Throws platform::IoFailure when the
// file cannot be opened, read or decoded (then nothing has been written), and
// passes on the failure of a write to `out`.
void runMapFile(const ReportOptions& options, StrView path, platform::Output& out);

// The program proper: parses the arguments and runs the map file. Throws
// platform::IoFailure on a usage error or an input failure.
void runMain(StrView progName, const std::vector<Str>& args, platform::Output& out);

// The top level around runMain: flushes `out`, then `err`; on a failure
// (of the run, or of writing or flushing `out`) writes
// "<program name>: <text>\n" to `err`, and nothing more when that fails too
// (when memory ran out, the text says so). Returns the exit status.
int runMainIO(StrView invokedPath, const std::vector<Str>& args, platform::Output& out,
              platform::Output& err);

}  // namespace quorvel::cli
