// Micro benchmarks of the reader's hot paths: skipping lines, input-section
// lines with the lines after them, hexadecimal numbers, and decoding.
#include "quorvel/parse/grammar.hpp"
#include "quorvel/quorvel.hpp"

#include <benchmark/benchmark.h>

#include <string>

using namespace quorvel;
using namespace quorvel::parse;

namespace {

std::string repeat(const std::string& unit, std::size_t bytes) {
    std::string s;
    s.reserve(bytes + unit.size());
    while (s.size() < bytes) s += unit;
    return s;
}

constexpr std::size_t kBytes = 8 << 20;

// Skipped lines: plain ASCII, and lines with non-ASCII text (slow path).
void SkipLines(benchmark::State& st, const std::string& unit) {
    const std::string text = repeat(unit, kBytes);
    for (auto _ : st) {
        auto r = runPT(skipMany(skipLine), Str(), Input::fromBytes(text));
        benchmark::DoNotOptimize(r);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
}
BENCHMARK_CAPTURE(SkipLines, ascii, std::string("lib/libqirnutil.a(crc16.o)    src/targets/uc3/bsp/qirn/main.o (crc16_ccitt)\n"));
BENCHMARK_CAPTURE(SkipLines, non_ascii, std::string("lib/libé.a(crc16.o)    src/targets/uc3/bsp/qirn/mäin.o (crc16_ccitt)\n"));

// Input-section lines with symbol and fill lines after them.
void Sections(benchmark::State& st, const std::string& unit) {
    const std::string text = repeat(unit, kBytes);
    for (auto _ : st) {
        types::SectionList sections;
        auto r = runPT(ParseSectionsInto{&sections}, Str(), Input::fromBytes(text));
        benchmark::DoNotOptimize(r);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
}
BENCHMARK_CAPTURE(Sections, plain,
                  std::string(" .text.uart_init\n                0x08000198       0x40 src/targets/uc3/bsp/qirn/drivers/uart.o\n"
                              "                0x08000198                uart_init\n"
                              " *fill*         0x080001d8        0x8 \n"));
BENCHMARK_CAPTURE(Sections, tab_after_path,
                  std::string(" .text          0x08000198       0x40 src/targets/uc3/bsp/qirn/drivers/uart.o\t\n"));

void Hex(benchmark::State& st) {
    const std::string text = repeat("0x0800019a ", kBytes / 8);
    for (auto _ : st) {
        auto r = runPT(many(seq(parseHex, char_(U' '))), Str(), Input::fromBytes(text));
        benchmark::DoNotOptimize(r);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
}
BENCHMARK(Hex);

// A number of a million digits, read by the exact token parser (one
// character at a time) and by the fast path of input-section lines.
const std::string kMillionDigits = "0x" + std::string(1000000, 'f');

void HexMillionDigits(benchmark::State& st) {
    const std::string text = kMillionDigits + "\n";
    for (auto _ : st) {
        auto r = runPT(parseHex, Str(), Input::fromBytes(text));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(HexMillionDigits)->Unit(benchmark::kMillisecond);

void SectionSizeMillionDigits(benchmark::State& st) {
    const std::string text = " .text 0x0 " + kMillionDigits + " src/targets/uc3/bsp/qirn/main.o\n";
    for (auto _ : st) {
        types::SectionList sections;
        auto r = runPT(ParseSectionsInto{&sections}, Str(), Input::fromBytes(text, text.size()));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(SectionSizeMillionDigits)->Unit(benchmark::kMillisecond);

// Character by character through the decoder.
void Decode(benchmark::State& st, const std::string& unit) {
    const std::string text = repeat(unit, kBytes / 4);
    for (auto _ : st) {
        auto r = runPT(skipMany(satisfy([](char32_t) { return true; })), Str(), Input::fromBytes(text));
        benchmark::DoNotOptimize(r);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
}
BENCHMARK_CAPTURE(Decode, ascii, std::string("abcdefgh\r\n"));
BENCHMARK_CAPTURE(Decode, utf8, std::string("ä€\xf0\x9f\x98\x80x\r\n"));

}  // namespace

BENCHMARK_MAIN();
