#include "quorvel/quorvel.hpp"

#include "quorvel/parse/grammar.hpp"

namespace quorvel {

QuorvelResult quorvelize(parse::Input input) {
    auto r = parse::runPT(parse::parseLinkMapFile, Str(), input);
    if (auto* e = std::get_if<parse::ParseError>(&r)) return std::move(*e);
    return std::move(std::get<types::LinkMapFile>(r));
}

}  // namespace quorvel
