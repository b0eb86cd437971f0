#include "quorvel/cli/cli.hpp"
#include "quorvel/platform/platform.hpp"

#include <vector>

int main(int argc, char** argv) {
    using namespace quorvel;
    std::vector<Str> line = platform::commandLine(argc, argv);
    const Str invokedPath = line.empty() ? Str() : line.front();
    if (!line.empty()) line.erase(line.begin());
    return cli::runMainIO(invokedPath, line, platform::standardOutput(), platform::standardError());
}
