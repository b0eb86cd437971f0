// The map dump of a real map, in full.
#include "quorvel/quorvel.hpp"
#include "quorvel/types/dump.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using quorvel::testing::dataFile;

TEST(MapDump, OfARealMapMatchesTheExpectedText) {
    auto result = quorvel::quorvelize(quorvel::parse::Input::fromBytes(dataFile("firmware-o0.map")));
    ASSERT_TRUE(std::holds_alternative<quorvel::types::LinkMapFile>(result));
    const auto& map = std::get<quorvel::types::LinkMapFile>(result);
    EXPECT_EQ(quorvel::util::toUtf8(quorvel::types::ppLinkMapFile(map)), dataFile("firmware-o0.dump"));
}

}  // namespace
