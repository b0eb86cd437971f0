// Inputs the fuzzer (fuzz/fuzz_quorvelize.cpp) once failed on, kept under
// tests/data/fuzz/ and run through the same checks.
#include "../fuzz/checks.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> regressionInputs() {
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(fs::path(QUORVEL_TEST_DATA) / "fuzz"))
        if (e.is_regular_file()) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(FuzzRegressions, EveryInputPassesTheFuzzChecks) {
    const std::vector<fs::path> paths = regressionInputs();
    ASSERT_FALSE(paths.empty());
    for (const fs::path& path : paths) {
        const std::string bytes = quorvel::testing::fileBytes(path.string());
        EXPECT_EQ(quorvel::fuzz::checkInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "")
            << path.filename();
    }
}

// A section line, then " 0" and a truncated UTF-8 sequence: the reader
// decodes the character after that "0", whatever the block size.
TEST(FuzzRegressions, UndecodableByteAfterZeroInTheLinesAfterASection) {
    const std::string map =
        "Archive member included because of file (symbol)Common symbolsizefileu 0x4o\n\n"
        "Discarded input sections\n\n .e 0x0 0x0o\n 0\xc5";
    std::string problem;
    for (const std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{7}})
        EXPECT_EQ(quorvel::fuzz::readOnce(map, {block, 0}, false, problem), "decode failure") << block;
    EXPECT_EQ(problem, "");
}

}  // namespace
