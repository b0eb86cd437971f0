// Helpers shared by the reader's unit tests: outcomes and errors written out
// as short texts, and parsers run on an in-memory text.
#pragma once

#include "quorvel/parse/engine.hpp"
#include "quorvel/util/text.hpp"

#include <string>

namespace quorvel::testing {

inline std::string u8(const Str& s) { return util::toUtf8(s); }
inline std::string u8(StrView s) { return util::toUtf8(s); }

inline std::string where(const parse::SourcePos& p) {
    return "(" + std::to_string(p.sourceLine()) + "," + std::to_string(p.sourceColumn()) + ")";
}

// An error as "(line,column) Kind:text ...", messages in built order.
inline std::string describe(const parse::ParseError& e) {
    static const char* const kinds[] = {"Sys", "UnExp", "Exp", "Msg"};
    std::string out = where(e.errorPos());
    for (const parse::Message& m : e.messages())
        out += std::string(" ") + kinds[static_cast<int>(m.kind())] + ":" + u8(m.messageString());
    return out;
}

// An outcome: its tag, the position it left (Ok only) and its error.
template <class T>
std::string describe(const parse::Reply<T>& r) {
    std::string out = std::string(r.consumed ? "consumed-" : "empty-") + (r.ok ? "ok" : "error");
    if (r.ok) out += " at " + where(r.state.pos);
    return out + " | " + describe(r.error);
}

inline parse::State stateOf(std::u32string_view text) {
    return parse::State{parse::Input::fromText(text).start(), parse::initialPos(Str())};
}

template <class P>
auto runOn(const P& p, std::u32string_view text) {
    return p(stateOf(text));
}

}  // namespace quorvel::testing
