#include "quorvel/parse/error.hpp"

#include "quorvel/parse/input.hpp"

#include <algorithm>

namespace quorvel::parse {

SourcePos initialPos(Str name) { return SourcePos(std::move(name), 1, 1); }

SourcePos updatePosChar(SourcePos pos, char32_t c) {
    pos.step(c);
    return pos;
}

SourcePos updatePosString(SourcePos pos, StrView text) {
    for (char32_t c : text) pos.step(c);
    return pos;
}

MessageText MessageText::owned(Str text) {
    MessageText t(Form::Owned, {}, 0);
    t.owned_ = std::make_shared<const Str>(std::move(text));
    return t;
}

Str MessageText::str() const {
    switch (form_) {
    case Form::Plain:
        return Str(view_);
    case Form::QuotedLiteral:
        return util::quoted(view_);
    case Form::QuotedChar:
        if (c_ == kEndOfInput) return Str();
        return util::quoted(StrView(&c_, 1));
    case Form::Owned:
        return *owned_;
    }
    return Str();
}

ParseError newErrorUnknown(SourcePos pos) { return ParseError(std::move(pos), {}); }

ParseError newErrorMessage(Message m, SourcePos pos) {
    std::vector<Message> ms;
    ms.push_back(std::move(m));
    return ParseError(std::move(pos), std::move(ms));
}

ParseError addErrorMessage(Message m, ParseError e) {
    auto& ms = e.messages();
    ms.insert(ms.begin(), std::move(m));
    return e;
}

ParseError setErrorMessage(Message m, ParseError e) {
    auto& ms = e.messages();
    const Message::Kind k = m.kind();
    ms.erase(std::remove_if(ms.begin(), ms.end(), [k](const Message& x) { return x.kind() == k; }),
             ms.end());
    ms.insert(ms.begin(), std::move(m));
    return e;
}

ParseError setErrorPos(SourcePos pos, ParseError e) {
    e.setPos(std::move(pos));
    return e;
}

ParseError mergeError(ParseError e1, ParseError e2) {
    // The first error's position wins, wherever the second one lies.
    auto& m1 = e1.messages();
    auto& m2 = e2.messages();
    if (m1.empty()) {
        m1 = std::move(m2);
    } else {
        m1.insert(m1.end(), std::make_move_iterator(m2.begin()), std::make_move_iterator(m2.end()));
    }
    return e1;
}

bool errorIsUnknown(const ParseError& e) { return e.messages().empty(); }

std::vector<Message> errorMessages(const ParseError& e) {
    std::vector<Message> ms = e.messages();
    std::stable_sort(ms.begin(), ms.end(),
                     [](const Message& a, const Message& b) { return a.kind() < b.kind(); });
    return ms;
}

namespace {

// The items of one run of messages, with empty and repeated texts dropped,
// joined as "a, b or c".
Str itemList(StrView msgOr, StrView word, const std::vector<Str>& texts) {
    std::vector<Str> items;
    for (const Str& t : texts) {
        if (t.empty()) continue;
        if (std::find(items.begin(), items.end(), t) != items.end()) continue;
        items.push_back(t);
    }
    if (items.empty()) return Str();
    Str joined;
    if (items.size() == 1) {
        joined = items[0];
    } else {
        joined = util::join(U", ", std::vector<Str>(items.begin(), items.end() - 1));
        joined += U' ';
        joined += msgOr;
        joined += U' ';
        joined += items.back();
    }
    if (word.empty()) return joined;
    Str line(word);
    line += U' ';
    line += joined;
    return line;
}

}  // namespace

Str showErrorMessages(StrView msgOr, StrView msgUnknown, StrView msgExpecting,
                      StrView msgUnExpected, StrView msgEndOfInput,
                      const std::vector<Message>& sorted) {
    if (sorted.empty()) return Str(msgUnknown);
    std::vector<Str> sysUnExpect, unExpect, expect, message;
    for (const Message& m : sorted) {
        switch (m.kind()) {
        case Message::Kind::SysUnExpect: sysUnExpect.push_back(m.messageString()); break;
        case Message::Kind::UnExpect: unExpect.push_back(m.messageString()); break;
        case Message::Kind::Expect: expect.push_back(m.messageString()); break;
        case Message::Kind::Message: message.push_back(m.messageString()); break;
        }
    }
    std::vector<Str> lines;
    if (unExpect.empty() && !sysUnExpect.empty()) {
        Str line(msgUnExpected);
        line += U' ';
        line += sysUnExpect.front().empty() ? Str(msgEndOfInput) : sysUnExpect.front();
        lines.push_back(std::move(line));
    }
    lines.push_back(itemList(msgOr, msgUnExpected, unExpect));
    lines.push_back(itemList(msgOr, msgExpecting, expect));
    lines.push_back(itemList(msgOr, StrView(), message));

    Str out;
    std::vector<Str> seen;
    for (Str& l : lines) {
        if (l.empty()) continue;
        if (std::find(seen.begin(), seen.end(), l) != seen.end()) continue;
        out += U'\n';
        out += l;
        seen.push_back(std::move(l));
    }
    return out;
}

Str show(const ParseError& e) {
    Str out;
    const SourcePos& p = e.errorPos();
    const Str name = p.sourceName();
    if (!name.empty()) {
        out += U'"';
        out += name;
        out += U"\" ";
    }
    out += U"(line ";
    out += util::decimal(p.sourceLine());
    out += U", column ";
    out += util::decimal(p.sourceColumn());
    out += U"):";
    out += showErrorMessages(U"or", U"unknown parse error", U"expecting", U"unexpected",
                             U"end of input", errorMessages(e));
    return out;
}

}  // namespace quorvel::parse
