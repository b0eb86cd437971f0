// The map dump of a real map, in full.
#include "quorvel/quorvel.hpp"
#include "quorvel/types/dump.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(MapDump, OfARealMapMatchesTheExpectedText) {
    const std::string dir = QUORVEL_TEST_DATA;
    auto result = quorvel::quorvelize(quorvel::parse::Input::fromBytes(readFile(dir + "/firmware-o0.map")));
    ASSERT_TRUE(std::holds_alternative<quorvel::types::LinkMapFile>(result));
    const auto& map = std::get<quorvel::types::LinkMapFile>(result);
    EXPECT_EQ(quorvel::util::toUtf8(quorvel::types::ppLinkMapFile(map)), readFile(dir + "/firmware-o0.dump"));
}

}  // namespace
