#include "quorvel/cli/cli.hpp"

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <variant>

namespace quorvel::cli {

ReportOptions defaultReportOptions() { return ReportOptions(false, false, false, false, false); }

const std::vector<Option>& commandLineOptions() {
    using R = ReportOptions;
    static const std::vector<Option> table = {
        {{U'a'}, {U"all"}, {[](const R&) { return R(true, true, true, true, true); }},
         U"enable all verbose report sections"},
        {{U't'}, {U"text"},
         {[](const R& o) {
             return R(true, o.verboseData(), o.verboseBss(), o.verboseRodata(),
                      o.verboseCommon());
         }},
         U"enable verbose text section"},
        {{U'd'}, {U"data"},
         {[](const R& o) {
             return R(o.verboseText(), true, o.verboseBss(), o.verboseRodata(),
                      o.verboseCommon());
         }},
         U"enable verbose data section"},
        {{U'b'}, {U"bss"},
         {[](const R& o) {
             return R(o.verboseText(), o.verboseData(), true, o.verboseRodata(),
                      o.verboseCommon());
         }},
         U"enable verbose bss section"},
        {{U'r'}, {U"rodata"},
         {[](const R& o) {
             return R(o.verboseText(), o.verboseData(), o.verboseBss(), true,
                      o.verboseCommon());
         }},
         U"enable verbose rodata section"},
        {{U'c'}, {U"common"},
         {[](const R& o) {
             return R(o.verboseText(), o.verboseData(), o.verboseBss(), o.verboseRodata(),
                      true);
         }},
         U"enable verbose common section"},
    };
    return table;
}

Str errUnrec(StrView option) {
    Str t = U"unrecognized option `";
    t += option;
    t += U"'\n";
    return t;
}

Str usageHeader(StrView progName) {
    Str t = U"Usage: ";
    t += progName;
    t += U" [OPTION...] file";
    return t;
}

Str usageInfo(StrView header, const std::vector<Option>& options) {
    std::vector<Str> shorts, longs;
    std::size_t shortWidth = 0, longWidth = 0;
    for (const Option& o : options) {
        std::vector<Str> s, l;
        for (char32_t c : o.shortOpts) s.push_back(Str{U'-', c});
        for (const Str& n : o.longOpts) l.push_back(U"--" + n);
        shorts.push_back(util::join(U", ", s));
        longs.push_back(util::join(U", ", l));
        shortWidth = std::max(shortWidth, shorts.back().size());
        longWidth = std::max(longWidth, longs.back().size());
    }
    Str t(header);
    t += U'\n';
    for (std::size_t i = 0; i < options.size(); ++i) {
        t += U"  ";
        t += shorts[i];
        t.append(shortWidth - shorts[i].size(), U' ');
        t += U"  ";
        t += longs[i];
        t.append(longWidth - longs[i].size(), U' ');
        t += U"  ";
        t += options[i].help;
        t += U'\n';
    }
    return t;
}

namespace {

bool startsWith(StrView s, StrView prefix) { return s.substr(0, prefix.size()) == prefix; }

Str ambiguous(StrView optStr, const std::vector<Option>& candidates) {
    Str header = U"option `";
    header += optStr;
    header += U"' is ambiguous; could be one of:";
    return usageInfo(header, candidates);
}

}  // namespace

GetOptResult getOpt(ArgOrder, const std::vector<Option>& options, const std::vector<Str>& args) {
    GetOptResult r;
    std::deque<Str> rest(args.begin(), args.end());
    while (!rest.empty()) {
        Str arg = std::move(rest.front());
        rest.pop_front();

        if (arg == U"--") {
            r.operands.insert(r.operands.end(), rest.begin(), rest.end());
            break;
        }

        if (startsWith(arg, U"--")) {
            const StrView s = StrView(arg).substr(2);
            const std::size_t eq = s.find(U'=');
            const StrView name = s.substr(0, eq);
            const bool hasTail = eq != StrView::npos;
            auto matching = [&](auto&& pred) {
                std::vector<Option> found;
                for (const Option& o : options) {
                    if (std::any_of(o.longOpts.begin(), o.longOpts.end(), pred)) found.push_back(o);
                }
                return found;
            };
            std::vector<Option> candidates =
                matching([&](const Str& l) { return StrView(l) == name; });
            if (candidates.empty()) {
                candidates = matching([&](const Str& l) { return startsWith(l, name); });
            }
            const Str optStr = U"--" + Str(name);
            if (candidates.size() >= 2) {
                r.errors.push_back(ambiguous(optStr, candidates));
            } else if (candidates.size() == 1 && !hasTail) {
                r.actions.push_back(candidates.front().argDescr.action);
            } else if (candidates.size() == 1) {
                r.errors.push_back(U"option `" + optStr + U"' doesn't allow an argument\n");
            } else {
                r.unrecognized.push_back(arg);
            }
            continue;
        }

        if (arg.size() >= 2 && arg[0] == U'-') {
            const char32_t c = arg[1];
            std::vector<Option> candidates;
            for (const Option& o : options) {
                if (std::find(o.shortOpts.begin(), o.shortOpts.end(), c) != o.shortOpts.end()) {
                    candidates.push_back(o);
                }
            }
            const Str optStr{U'-', c};
            if (candidates.size() >= 2) {
                r.errors.push_back(ambiguous(optStr, candidates));
            } else if (candidates.size() == 1) {
                r.actions.push_back(candidates.front().argDescr.action);
            } else {
                r.unrecognized.push_back(optStr);
            }
            if (arg.size() > 2) rest.push_front(U"-" + arg.substr(2));
            continue;
        }

        r.operands.push_back(std::move(arg));
    }
    return r;
}

namespace {

// Hands a map that is no longer needed to the operating system, which takes
// its memory back at exit in one piece: releasing a large map record by
// record takes a good part of the time it took to read it. The map stays
// reachable, so that leak checkers don't count it as lost.
void keepUntilExit(types::LinkMapFile map) {
    static auto* kept = new std::vector<std::unique_ptr<types::LinkMapFile>>;
    kept->push_back(std::make_unique<types::LinkMapFile>(std::move(map)));
}

}  // namespace

parse::Input mapFileInput(parse::ReadFn read) {
    // Reading stops with the piece that holds the end of the map's grammar,
    // however long the rest is and whatever the file is (a pipe whose
    // writer stays, a terminal).
    return parse::Input::fromReader(std::move(read));
}

void runMapFile(const ReportOptions& options, StrView path, platform::Output& out) {
    std::shared_ptr<platform::InputFile> file = platform::InputFile::open(path);
    parse::Input input =
        mapFileInput([file](char* buffer, std::size_t capacity) { return file->read(buffer, capacity); });

    // The whole parse finishes before anything is written.
    std::variant<parse::ParseError, types::LinkMapFile> result = [&] {
        try {
            return quorvelize(std::move(input), Keep::Counted);
        } catch (const parse::DecodeFailure&) {
            throw platform::IoFailure::of(path, "hGetContents",
                                          platform::IoErrorKind::InvalidArgument,
                                          U"invalid byte sequence");
        }
    }();

    if (const auto* e = std::get_if<parse::ParseError>(&result)) {
        out.write(U"Left " + parse::show(*e) + U"\n");
    } else {
        // The report goes out while it is produced, then one more line end.
        report::writeReportUtf8(std::get<types::LinkMapFile>(result), options,
                                [&out](std::string_view piece) { out.writeUtf8(piece); });
        out.write(U"\n");
        keepUntilExit(std::move(std::get<types::LinkMapFile>(result)));
    }
}

void runMain(StrView progName, const std::vector<Str>& args, platform::Output& out) {
    const std::vector<Option>& table = commandLineOptions();
    const GetOptResult opts = getOpt(ArgOrder::Permute, table, args);

    Str errors;
    for (const Str& e : opts.errors) errors += e;
    for (const Str& u : opts.unrecognized) errors += errUnrec(u);

    const Str usage = usageInfo(usageHeader(progName), table);
    if (!opts.errors.empty() || !opts.unrecognized.empty()) throw platform::IoFailure::userError(errors + usage);
    if (opts.operands.empty()) {
        throw platform::IoFailure::userError(U"must provide an input file\n" + usage);
    }

    ReportOptions options = defaultReportOptions();
    for (const Action& a : opts.actions) options = a(options);
    runMapFile(options, opts.operands.front(), out);
}

namespace {

// The fatal message when memory runs out.
constexpr StrView kOutOfMemory = U"out of memory";

// Runs `step`, and drops any failure it meets: used for what the top level
// does after a failure, which has nothing left to report its own failure to.
template <class Step>
void ignoringFailure(Step step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

int runMainIO(StrView invokedPath, const std::vector<Str>& args, platform::Output& out,
              platform::Output& err) {
    Str failure;
    try {
        runMain(platform::progName(invokedPath), args, out);
        out.flush();
        err.flush();
        return 0;
    } catch (const platform::IoFailure& f) {
        failure = f.text();
    } catch (const std::bad_alloc&) {
        // The memory of the run is released by now, so the message can be
        // put together.
        failure = kOutOfMemory;
    } catch (const std::length_error&) {
        // A container asked for more than the address space can hold.
        failure = kOutOfMemory;
    } catch (const std::exception& e) {
        failure = util::fromUtf8(e.what());
    }
    // Standard output first, so that the message follows what was written.
    // A stream that failed reports nothing again: the one message is the
    // failure that ended the run.
    ignoringFailure([&] { out.flush(); });
    ignoringFailure([&] { err.flush(); });
    ignoringFailure([&] {
        err.write(platform::topLevelProgName(invokedPath) + U": " + failure + U"\n");
        err.flush();
    });
    return 1;
}

}  // namespace quorvel::cli
