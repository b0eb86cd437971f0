#include "quorvel/cli/cli.hpp"
#include "quorvel/platform/platform.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <variant>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using cli::ArgOrder;
using cli::commandLineOptions;
using cli::getOpt;

std::string u8(StrView s) { return util::toUtf8(s); }
Str u32(std::string_view s) { return util::fromUtf8(s); }

std::vector<Str> strs(const std::vector<const char*>& xs) {
    std::vector<Str> out;
    for (const char* x : xs) out.push_back(u32(x));
    return out;
}

std::vector<std::string> u8s(const std::vector<Str>& xs) {
    std::vector<std::string> out;
    for (const Str& x : xs) out.push_back(u8(x));
    return out;
}

// The switches as five letters in field order, "-" where a switch is off.
std::string switches(const ReportOptions& o) {
    std::string s;
    s += o.verboseText() ? 't' : '-';
    s += o.verboseData() ? 'd' : '-';
    s += o.verboseBss() ? 'b' : '-';
    s += o.verboseRodata() ? 'r' : '-';
    s += o.verboseCommon() ? 'c' : '-';
    return s;
}

const std::string kUsageRows =
    "  -a  --all     enable all verbose report sections\n"
    "  -t  --text    enable verbose text section\n"
    "  -d  --data    enable verbose data section\n"
    "  -b  --bss     enable verbose bss section\n"
    "  -r  --rodata  enable verbose rodata section\n"
    "  -c  --common  enable verbose common section\n";

const std::string kUsage = "Usage: quorvel [OPTION...] file\n" + kUsageRows;

const std::string kAmbiguous =
    "option `--' is ambiguous; could be one of:\n" + kUsageRows;

// ------------------------------------------------------------------ getOpt

struct GetOptCase {
    std::vector<const char*> args;
    std::size_t actions;
    std::string switches;
    std::vector<std::string> operands;
    std::vector<std::string> unrecognized;
    std::vector<std::string> errors;
};

TEST(GetOpt, PermuteTable) {
    const std::string noArgAll = "option `--all' doesn't allow an argument\n";
    const std::vector<GetOptCase> cases = {
        {{"-td"}, 2, "td---", {}, {}, {}},
        {{"-atd"}, 3, "tdbrc", {}, {}, {}},
        {{"-atz"}, 2, "tdbrc", {}, {"-z"}, {}},
        {{"-zq"}, 0, "-----", {}, {"-z", "-q"}, {}},
        {{"--al"}, 1, "tdbrc", {}, {}, {}},
        {{"--r"}, 1, "---r-", {}, {}, {}},
        {{"--c"}, 1, "----c", {}, {}, {}},
        {{"--all=yes"}, 0, "-----", {}, {}, {noArgAll}},
        {{"--al=1"}, 0, "-----", {}, {}, {"option `--al' doesn't allow an argument\n"}},
        {{"--all="}, 0, "-----", {}, {}, {noArgAll}},
        {{"--="}, 0, "-----", {}, {}, {kAmbiguous}},
        {{"--foo=bar"}, 0, "-----", {}, {"--foo=bar"}, {}},
        {{"---"}, 0, "-----", {}, {"---"}, {}},
        {{"-x", "--all=1"}, 0, "-----", {}, {"-x"}, {noArgAll}},
        {{"map", "-t"}, 1, "t----", {"map"}, {}, {}},
        {{"-t", "map"}, 1, "t----", {"map"}, {}, {}},
        {{"--", "-t"}, 0, "-----", {"-t"}, {}, {}},
        {{"-t", "--", "-a", "--", "x"}, 1, "t----", {"-a", "--", "x"}, {}, {}},
        {{"-a-", "-t"}, 1, "tdbrc", {"-t"}, {}, {}},
        {{"-b-t"}, 2, "t-b--", {}, {}, {}},
        {{"-b-x"}, 1, "--b--", {}, {"--x"}, {}},
        {{"-"}, 0, "-----", {"-"}, {}, {}},
        {{""}, 0, "-----", {""}, {}, {}},
        {{"a", "-d", "b"}, 1, "-d---", {"a", "b"}, {}, {}},
        {{"-t", "-t"}, 2, "t----", {}, {}, {}},
    };
    for (const GetOptCase& c : cases) {
        std::vector<Str> args;
        std::string label;
        for (const char* a : c.args) {
            args.push_back(u32(a));
            label += std::string("[") + a + "]";
        }
        SCOPED_TRACE(label);
        const cli::GetOptResult r = getOpt(ArgOrder::Permute, commandLineOptions(), args);
        ReportOptions o = cli::defaultReportOptions();
        for (const cli::Action& a : r.actions) o = a(o);
        EXPECT_EQ(r.actions.size(), c.actions);
        EXPECT_EQ(switches(o), c.switches);
        EXPECT_EQ(u8s(r.operands), c.operands);
        EXPECT_EQ(u8s(r.unrecognized), c.unrecognized);
        EXPECT_EQ(u8s(r.errors), c.errors);
    }
}

TEST(GetOpt, EachSwitchAloneAndAllFromAnyStart) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"-t", "t----"}, {"-d", "-d---"}, {"-b", "--b--"},
        {"-r", "---r-"}, {"-c", "----c"}, {"-a", "tdbrc"},
    };
    for (const auto& [arg, expected] : cases) {
        const auto r = getOpt(ArgOrder::Permute, commandLineOptions(), strs({arg}));
        ASSERT_EQ(r.actions.size(), 1u) << arg;
        EXPECT_EQ(switches(r.actions[0](cli::defaultReportOptions())), expected) << arg;
        // An action only switches on: the others keep what they were given.
        EXPECT_EQ(switches(r.actions[0](ReportOptions(true, true, true, true, true))), "tdbrc")
            << arg;
    }
}

// ------------------------------------------------------------- usage text

TEST(Usage, TextsAndColumnWidths) {
    EXPECT_EQ(u8(cli::usageInfo(cli::usageHeader(U"quorvel"), commandLineOptions())), kUsage);
    EXPECT_EQ(u8(cli::errUnrec(U"-x")), "unrecognized option `-x'\n");

    // Widths follow the widest entry of the table actually given.
    const std::vector<cli::Option> two = {commandLineOptions()[0], commandLineOptions()[2]};
    EXPECT_EQ(u8(cli::usageInfo(U"H", two)),
              "H\n"
              "  -a  --all   enable all verbose report sections\n"
              "  -d  --data  enable verbose data section\n");
}

// ---------------------------------------------------------------- the run

// Records what reaches a stream, and the order of writes and flushes of
// both streams in a shared log.
struct Capture : platform::Output {
    Capture(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void write(StrView t) override {
        text += u8(t);
        log.push_back(name + " write");
    }
    void flush() override { log.push_back(name + " flush"); }
    std::vector<std::string>& log;
    std::string name;
    std::string text;
};

struct RunResult {
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> log;
};

RunResult runDecoded(const Str& invokedPath, const std::vector<Str>& args) {
    RunResult r;
    Capture out(r.log, "out"), err(r.log, "err");
    r.status = cli::runMainIO(invokedPath, args, out, err);
    r.out = out.text;
    r.err = err.text;
    return r;
}

RunResult run(const char* invokedPath, const std::vector<const char*>& args) {
    return runDecoded(u32(invokedPath), strs(args));
}

TEST(RunMain, UsageErrors) {
    struct Case {
        std::vector<const char*> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, "must provide an input file\n"},
        {{"-t", "-a"}, "must provide an input file\n"},
        // Option errors win over a file argument; the file is not opened.
        {{"-x", "no-such.map"}, "unrecognized option `-x'\n"},
        {{"-atz", "no-such.map"}, "unrecognized option `-z'\n"},
        // Argument errors come before unrecognised options, whatever the order.
        {{"-x", "--all=1", "no-such.map"},
         "option `--all' doesn't allow an argument\nunrecognized option `-x'\n"},
        {{"--=", "--foo=bar"}, kAmbiguous + "unrecognized option `--foo=bar'\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = run("/usr/local/bin/quorvel", c.args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "quorvel: user error (" + c.message + kUsage + ")\n");
    }
}

TEST(RunMain, StdoutIsFlushedBeforeTheMessage) {
    const RunResult r = run("quorvel", {});
    const std::vector<std::string> expected = {"out flush", "err flush", "err write"};
    ASSERT_GE(r.log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(r.log.begin(), r.log.begin() + 3), expected);
}

TEST(RunMain, ProgramNames) {
    struct Case {
        const char* invoked;
        const char* usageName;
        const char* messageName;
    };
    const std::vector<Case> cases = {
        {"quorvel", "quorvel", "quorvel"},
        {"./bin/quorvel", "quorvel", "quorvel"},
        {"C:\\tools\\quorvel.exe", "quorvel.exe", "quorvel.exe"},
        {"mixed/dir\\q", "q", "q"},
        {"/quorvel", "quorvel", "/quorvel"},
        {"\\quorvel.exe", "quorvel.exe", "\\quorvel.exe"},
        {"//quorvel", "quorvel", "quorvel"},
        {"dir/", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.invoked);
        EXPECT_EQ(u8(platform::progName(u32(c.invoked))), c.usageName);
        EXPECT_EQ(u8(platform::topLevelProgName(u32(c.invoked))), c.messageName);
        const RunResult r = run(c.invoked, {"-x"});
        EXPECT_EQ(r.err.substr(0, r.err.find(" user error")), std::string(c.messageName) + ":");
        EXPECT_NE(r.err.find(std::string("\nUsage: ") + c.usageName + " [OPTION...] file\n"),
                  std::string::npos);
    }
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("quorvel-cli-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
    fs::path dir;
};

using InputFailures = TempDir;

TEST_F(InputFailures, OpenFailuresNameThePathAndTheKind) {
    const std::string missing = path("missing.map");
    const std::string sub = path("maps");
    fs::create_directory(sub);

    RunResult r = run("quorvel", {"-t", missing.c_str(), sub.c_str()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quorvel: " + missing +
                         ": openFile: does not exist (No such file or directory)\n");

    r = run("quorvel", {sub.c_str()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
#ifdef _WIN32
    EXPECT_EQ(r.err, "quorvel: " + sub + ": openFile: permission denied (Permission denied)\n");
#else
    EXPECT_EQ(r.err, "quorvel: " + sub + ": openFile: inappropriate type (is a directory)\n");
#endif
}

TEST_F(InputFailures, UndecodableBytesAreAReadFailure) {
    const std::string bad = path("latin1.map");
    std::ofstream(bad, std::ios::binary) << "\xE9rchive member included\n";
    const RunResult r = run("quorvel", {bad.c_str()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "quorvel: " + bad + ": hGetContents: invalid argument (invalid byte sequence)\n");
}

// ------------------------------------------------------------ reading

TEST(MapFileInput, ReadsNoFurtherThanThePieceThatHoldsTheEndOfTheGrammar) {
    const std::string map = quorvel::testing::dataFile("firmware-o0.map");
    // The grammar ends at the first line after the input sections of .bss
    // that does not begin with a space; the lines after a section are
    // looked for across line ends, so it ends at the first character after
    // them that is not whitespace.
    std::size_t end = map.find("\n.bss ");
    ASSERT_NE(end, std::string::npos);
    do end = map.find('\n', end + 1) + 1;
    while (map[end] == ' ');
    std::string text = map.substr(0, end) + "\n.comment       0x00000000       0x27\n";
    while (text.size() < (4u << 20)) text += " .comment      0x00000000       0x27 src/lib/ringbuf.o\n";
    end = text.find(".comment", end);

    const auto whole = quorvel::quorvelize(quorvel::parse::Input::fromBytes(text));
    ASSERT_TRUE(std::holds_alternative<quorvel::types::LinkMapFile>(whole));
    const quorvel::Str expected = quorvel::report::report(std::get<quorvel::types::LinkMapFile>(whole),
                                                          quorvel::cli::defaultReportOptions());
    // Reads of a file (as much as asked for), of a pipe (a few KiB) and
    // of a slow device (one byte); any read once the byte at the end has
    // been handed out throws, which fails the test.
    for (const std::size_t most : {std::size_t{1}, std::size_t{4096}, std::size_t{65543}, std::size_t{1} << 30}) {
        SCOPED_TRACE(most);
        std::size_t handedOut = 0;
        quorvel::parse::ReadFn read = [&](char* buffer, std::size_t capacity) -> std::size_t {
            if (handedOut > end) throw std::runtime_error("read past the end of the grammar");
            const std::size_t n = std::min({capacity, most, text.size() - handedOut});
            text.copy(buffer, n, handedOut);
            handedOut += n;
            return n;
        };
        const auto r = quorvel::quorvelize(quorvel::cli::mapFileInput(read));
        ASSERT_TRUE(std::holds_alternative<quorvel::types::LinkMapFile>(r));
        EXPECT_EQ(quorvel::report::report(std::get<quorvel::types::LinkMapFile>(r), quorvel::cli::defaultReportOptions()),
                  expected);
    }
}

#ifndef _WIN32
// The run as main starts it: the command line decoded from its bytes.
RunResult runArgv(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    std::vector<Str> line = platform::commandLine(static_cast<int>(argv.size()), pointers.data());
    return runDecoded(line.front(), std::vector<Str>(line.begin() + 1, line.end()));
}

TEST_F(InputFailures, ArgumentsKeepBytesThatAreNotUtf8) {
    // The file named byte for byte is read, not the one with U+FFFD.
    const std::string named = path("x\xffy.map");
    std::ofstream(named, std::ios::binary) << "not a map\n";
    std::ofstream(path("x\xef\xbf\xbdy.map"), std::ios::binary) << "";
    RunResult r = runArgv({"quorvel", "-t", named});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Left (line 1, column 1):\nunexpected \"n\"", 0), 0u) << r.out;

    // Messages show the bytes as given, the program name's too.
    const std::string missing = path("m\xfe\xc3(.map");
    r = runArgv({"/bin/q\xe9\x80", missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "q\xe9\x80: " + missing + ": openFile: does not exist (No such file or directory)\n");
    r = runArgv({"q\xff", "-\xfe"});
    EXPECT_EQ(r.err.rfind("q\xff: user error (unrecognized option `-\xfe'\nUsage: q\xff [OPTION...]", 0), 0u)
        << r.err;
}

using Pipes = TempDir;

TEST_F(Pipes, ARunEndsWithItsParseThoughTheWriterKeepsThePipeOpen) {
    // Read ahead of the parser, a pipe would keep the run waiting for bytes
    // that nobody asked for.
    const std::string fifo = path("map.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string text = "not a map\n" + std::string(70000, 'x') + "\n";
        std::size_t at = 0;
        while (at < text.size()) {
            const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::close(fd);
    });
    const RunResult r = run("quorvel", {fifo.c_str()});
    done = true;
    writer.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Left (line 1, column 1):", 0), 0u) << r.out;
}
#endif

// Standard output that fails as the test says: at the first write, or only
// at the flush; and standard error that may fail as well.
struct Failing : Capture {
    Failing(std::vector<std::string>& log, std::string name, bool onWrite, bool onFlush)
        : Capture(log, std::move(name)), onWrite(onWrite), onFlush(onFlush) {}
    void write(StrView t) override {
        if (onWrite) {
            log.push_back(name + " write failed");
            throw platform::IoFailure::fromErrno(U"<stdout>", "hPutStr", ENOSPC);
        }
        Capture::write(t);
    }
    void flush() override {
        if (onFlush) {
            log.push_back(name + " flush failed");
            throw platform::IoFailure::fromErrno(U"<stdout>", "hFlush", EPIPE);
        }
        Capture::flush();
    }
    bool onWrite, onFlush;
};

TEST(RunMain, AFailedWriteOfStandardOutputIsTheOneMessage) {
    const std::string map = quorvel::testing::dataPath("firmware-o0.map");
    const std::string notAMap = quorvel::testing::dataPath("firmware-o0.ld.map");  // a parse error
    const std::string putStr =
        "quorvel: <stdout>: hPutStr: resource exhausted (No space left on device)\n";
    const std::string flush = "quorvel: <stdout>: hFlush: resource vanished (Broken pipe)\n";
    struct Case {
        std::string path;
        bool writeFails, flushFails;
        std::string message;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        // The report and the parse error, each at its first write; the flush
        // that comes before the message is tried and fails unheard.
        {map, true, true, putStr, {"out write failed", "out flush failed", "err flush", "err write", "err flush"}},
        {notAMap, true, false, putStr, {"out write failed", "out flush", "err flush", "err write", "err flush"}},
        // Everything written, the final flush fails.
        {map, false, true, flush, {"out flush failed", "out flush failed", "err flush", "err write", "err flush"}},
        {notAMap, false, true, flush, {"out write", "out flush failed", "out flush failed", "err flush", "err write", "err flush"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.writeFails ? " write" : "") + (c.flushFails ? " flush" : ""));
        std::vector<std::string> log;
        Failing out(log, "out", c.writeFails, c.flushFails);
        Capture err(log, "err");
        EXPECT_EQ(cli::runMainIO(U"quorvel", {u32("-a"), u32(c.path)}, out, err), 1);
        EXPECT_EQ(err.text, c.message);
        // The report went out in pieces: only the last entries tell the order.
        ASSERT_GE(log.size(), c.log.size());
        EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<std::ptrdiff_t>(c.log.size()), log.end()), c.log);
    }

    // Standard error failing as well changes nothing but the lost message.
    std::vector<std::string> log;
    Failing out(log, "out", true, true), err(log, "err", true, true);
    EXPECT_EQ(cli::runMainIO(U"quorvel", {u32(map)}, out, err), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"out write failed", "out flush failed", "err flush failed",
                                             "err write failed"}));
}

TEST(RunMain, MemoryRunningOutIsTheOneMessage) {
    // Standard output whose first write meets memory running out: a failed
    // allocation, or a container that cannot grow as far as asked.
    struct OutOfMemory : Capture {
        OutOfMemory(std::vector<std::string>& log, std::function<void()> raise)
            : Capture(log, "out"), raise(std::move(raise)) {}
        void write(StrView) override {
            log.push_back("out write failed");
            raise();
        }
        std::function<void()> raise;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"bad_alloc", [] { throw std::bad_alloc(); }},
        {"string length", [] { Str().reserve(Str().max_size() + 1); }},
        {"vector length", [] { std::vector<char>().reserve(std::vector<char>().max_size() + 1); }},
    };
    for (const auto& [name, raise] : cases) {
        SCOPED_TRACE(name);
        std::vector<std::string> log;
        OutOfMemory out(log, raise);
        Capture err(log, "err");
        EXPECT_EQ(cli::runMainIO(U"/bin/quorvel", {u32("-a"), u32(quorvel::testing::dataPath("firmware-o0.map"))}, out,
                                 err),
                  1);
        EXPECT_EQ(out.text, "");
        EXPECT_EQ(err.text, "quorvel: out of memory\n");
        EXPECT_EQ(log, (std::vector<std::string>{"out write failed", "out flush", "err flush", "err write",
                                                 "err flush"}));
    }
}

// ---------------------------------------------------------------- platform

TEST(Platform, ErrnoKinds) {
    const std::vector<std::pair<int, const char*>> cases = {
        {ENOENT, "does not exist"},       {ENXIO, "does not exist"},
        {EACCES, "permission denied"},    {EROFS, "permission denied"},
        {EFBIG, "permission denied"},     {EEXIST, "already exists"},
        {EBUSY, "resource busy"},         {EDEADLK, "resource busy"},
        {EMFILE, "resource exhausted"},   {ENOSPC, "resource exhausted"},
        {EAGAIN, "resource exhausted"},   {EBADF, "invalid argument"},
        {ENAMETOOLONG, "invalid argument"}, {EILSEQ, "invalid argument"},
        {ENOTDIR, "inappropriate type"},  {EISDIR, "inappropriate type"},
        {ESPIPE, "unsupported operation"}, {ERANGE, "unsupported operation"},
        {ENOTTY, "illegal operation"},    {EIO, "hardware fault"},
        {EINTR, "interrupted"},           {EPIPE, "resource vanished"},
        {ENOTEMPTY, "unsatisified constraints"}, {EFAULT, "failed"},
        {0, "failed"},                    {987654, "failed"},
    };
    for (const auto& [errnum, kind] : cases) {
        EXPECT_EQ(platform::kindText(platform::kindOfErrno(errnum)), kind) << errnum;
    }
    EXPECT_EQ(u8(platform::IoFailure::fromErrno(U"a b/c.map", "openFile", EACCES).text()),
              "a b/c.map: openFile: permission denied (Permission denied)");
    EXPECT_EQ(u8(platform::IoFailure::userError(U"x\ny").text()), "user error (x\ny)");
}

using PlatformFiles = TempDir;

TEST_F(PlatformFiles, ReadsTheWholeFileInPieces) {
    const fs::path p = dir / fs::path(u8"\u00e9t\u00e9.bin");  // a non-ASCII name
    const std::string content = "0123456789\r\n\xFF";
    std::ofstream(p, std::ios::binary) << content;

    const std::u8string name = p.u8string();
    auto file = platform::InputFile::open(u32(std::string(name.begin(), name.end())));
    std::string got;
    char buf[4];
    while (std::size_t n = file->read(buf, sizeof buf)) got.append(buf, n);
    EXPECT_EQ(got, content);
    EXPECT_EQ(file->read(buf, sizeof buf), 0u);
}

TEST_F(PlatformFiles, OutputEncodingAndLineEnds) {
    for (bool hostLineEnds : {false, true}) {
        const std::string p = path(hostLineEnds ? "host.txt" : "plain.txt");
        std::FILE* f = std::fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        {
            platform::FileOutput out(f, hostLineEnds, U"<file>");
            out.write(U"a\n\u00e9\n\n");
            out.flush();
        }
        std::fclose(f);
        std::ifstream in(p, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
#ifdef _WIN32
        EXPECT_EQ(bytes, hostLineEnds ? "a\r\n\xC3\xA9\r\n\r\n" : "a\n\xC3\xA9\n\n");
#else
        EXPECT_EQ(bytes, "a\n\xC3\xA9\n\n");
#endif
    }
}

#ifndef _WIN32
// The text of the failure that `step` throws; empty when it throws none.
template <class Step>
std::string failureOf(Step step) {
    try {
        step();
    } catch (const platform::IoFailure& f) {
        return u8(f.text());
    }
    return "";
}

TEST_F(PlatformFiles, FailedWritesAndFlushesAreFailuresOfTheirOperation) {
    // A stream opened for reading takes no write at all.
    const std::string p = path("read-only.txt");
    std::ofstream(p) << "x";
    std::FILE* readOnly = std::fopen(p.c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    {
        platform::FileOutput out(readOnly, true, U"<stdout>");
        const std::string badFd = "<stdout>: hPutStr: invalid argument (Bad file descriptor)";
        EXPECT_EQ(failureOf([&] { out.write(U"a"); }), badFd);
        // Once failed, every later call gives that failure.
        EXPECT_EQ(failureOf([&] { out.flush(); }), badFd);
        EXPECT_EQ(failureOf([&] { out.writeUtf8("b"); }), badFd);
    }
    std::fclose(readOnly);

    // On a full device a short text waits in the buffer until the flush;
    // a long one fails at a write.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string noSpace = ": resource exhausted (No space left on device)";
    for (const std::size_t size : {std::size_t{10}, std::size_t{1} << 20}) {
        std::FILE* full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        platform::FileOutput out(full, true, U"<stdout>");
        EXPECT_EQ(failureOf([&] {
                      out.writeUtf8(std::string(size, 'x'));
                      out.flush();
                  }),
                  std::string("<stdout>: ") + (size == 10 ? "hFlush" : "hPutStr") + noSpace);
        std::fclose(full);
    }
}

TEST_F(PlatformFiles, AReportThatFailsToGoOutIsTheOneMessage) {
    // A report longer than the stream's buffer: its writes fail, not only
    // the flush.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::string map = quorvel::testing::dataFile("firmware-o0.map");
    const std::string section = " .text          0x08000040       0xfc src/targets/uc3/bsp/qirn/main.o\n";
    const std::size_t at = map.find(section);
    ASSERT_NE(at, std::string::npos);
    for (int i = 0; i < 200; ++i) map.insert(at, section);
    const std::string big = path("big.map");
    std::ofstream(big, std::ios::binary) << map;

    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::vector<std::string> log;
    {
        platform::FileOutput out(full, true, U"<stdout>");
        Capture err(log, "err");
        EXPECT_EQ(cli::runMainIO(U"quorvel", {u32("-t"), u32(big)}, out, err), 1);
        EXPECT_EQ(err.text, "quorvel: <stdout>: hPutStr: resource exhausted (No space left on device)\n");
    }
    std::fclose(full);
}
#endif

}  // namespace
}  // namespace quorvel
