#include "quorvel/quorvel.hpp"

#include "quorvel/parse/grammar.hpp"

namespace quorvel {

QuorvelResult quorvelize(parse::Input input, Keep keep) {
    const parse::ParseLinkMapFile parser{keep == Keep::Everything};
    auto r = parse::runPT(parser, Str(), input);
    if (auto* e = std::get_if<parse::ParseError>(&r)) return std::move(*e);
    return std::move(std::get<types::LinkMapFile>(r));
}

}  // namespace quorvel
