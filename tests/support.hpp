// Helpers shared by the unit tests of several modules: the bytes of a file
// (of the test data, most often) and powers of two past a machine word.
#pragma once

#include "quorvel/util/text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace quorvel::testing {

// The bytes of the file at `path`; a file that cannot be read fails the test.
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The path of the file `name` in the test data, and its bytes.
inline std::string dataPath(const std::string& name) { return std::string(QUORVEL_TEST_DATA) + "/" + name; }
inline std::string dataFile(const std::string& name) { return fileBytes(dataPath(name)); }

// 2 to the power `bits`.
inline Integer pow2(unsigned bits) { return Integer(1) << bits; }

}  // namespace quorvel::testing
