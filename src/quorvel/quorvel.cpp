#include "quorvel/quorvel.hpp"

#include "quorvel/parse/grammar.hpp"

namespace quorvel {

QuorvelResult quorvelize(parse::Input input, Keep keep) {
    parse::ParseLinkMapFile parser;
    if (keep == Keep::Counted) parser = {false, kCountedSections};
    auto r = parse::runPT(parser, Str(), input);
    if (auto* e = std::get_if<parse::ParseError>(&r)) return std::move(*e);
    return std::move(std::get<types::LinkMapFile>(r));
}

}  // namespace quorvel
