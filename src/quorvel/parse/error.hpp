// Positions, messages and parse errors, and their text.
#pragma once

#include "quorvel/util/text.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace quorvel::parse {

// A position in the input: source name, line and column, counted from 1.
class SourcePos {
public:
    SourcePos() = default;
    SourcePos(Str name, std::int64_t line, std::int64_t column)
        : name_(name.empty() ? nullptr : std::make_shared<const Str>(std::move(name))),
          line_(line), column_(column) {}

    Str sourceName() const { return name_ ? *name_ : Str(); }
    std::int64_t sourceLine() const { return line_; }
    std::int64_t sourceColumn() const { return column_; }

    // Moves this position over one character.
    void step(char32_t c) {
        if (c == U'\n') {
            ++line_;
            column_ = 1;
        } else if (c == U'\t') {
            column_ += 8 - ((column_ - 1) % 8);
        } else {
            ++column_;
        }
    }
    void addColumns(std::int64_t n) { column_ += n; }
    void set(std::int64_t line, std::int64_t column) {
        line_ = line;
        column_ = column;
    }

private:
    std::shared_ptr<const Str> name_;  // null for the empty name
    std::int64_t line_ = 1;
    std::int64_t column_ = 1;
};

SourcePos initialPos(Str name);
SourcePos updatePosChar(SourcePos pos, char32_t c);
SourcePos updatePosString(SourcePos pos, StrView text);

// The text of a message. The reader's texts are fixed labels, quoted
// literals and quoted single characters; they are kept in that form and
// only spelled out when the error is shown.
class MessageText {
public:
    // A fixed text, used as it stands (must outlive the error).
    static MessageText plain(StrView fixed) { return MessageText(Form::Plain, fixed, 0); }
    // The quoted form of a literal that outlives the error, or that `owner`
    // holds (the error then keeps it).
    static MessageText quotedLiteral(StrView lit, std::shared_ptr<const Str> owner = nullptr) {
        MessageText t(Form::QuotedLiteral, lit, 0);
        t.owned_ = std::move(owner);
        return t;
    }
    // The quoted form of the one-character text c; the empty text for
    // kEndOfInput.
    static MessageText quotedChar(char32_t c) { return MessageText(Form::QuotedChar, {}, c); }
    // Any text, owned.
    static MessageText owned(Str text);

    Str str() const;

private:
    enum class Form : std::uint8_t { Plain, QuotedLiteral, QuotedChar, Owned };
    MessageText(Form f, StrView v, char32_t c) : form_(f), c_(c), view_(v) {}
    Form form_;
    char32_t c_;
    StrView view_;
    std::shared_ptr<const Str> owned_;
};

class Message {
public:
    // In the order of kinds.
    enum class Kind : std::uint8_t { SysUnExpect, UnExpect, Expect, Message };

    Message(Kind kind, MessageText text) : kind_(kind), text_(std::move(text)) {}
    Kind kind() const { return kind_; }
    Str messageString() const { return text_.str(); }

private:
    Kind kind_;
    MessageText text_;
};

inline Message SysUnExpect(MessageText t) { return Message(Message::Kind::SysUnExpect, std::move(t)); }
inline Message Expect(MessageText t) { return Message(Message::Kind::Expect, std::move(t)); }
inline Message MessageMsg(MessageText t) { return Message(Message::Kind::Message, std::move(t)); }

class ParseError {
public:
    ParseError() = default;
    ParseError(SourcePos pos, std::vector<Message> messages)
        : pos_(std::move(pos)), messages_(std::move(messages)) {}

    const SourcePos& errorPos() const { return pos_; }
    // In the order in which they were built.
    const std::vector<Message>& messages() const { return messages_; }
    std::vector<Message>& messages() { return messages_; }
    void setPos(SourcePos pos) { pos_ = std::move(pos); }

private:
    SourcePos pos_;
    std::vector<Message> messages_;
};

ParseError newErrorUnknown(SourcePos pos);
ParseError newErrorMessage(Message m, SourcePos pos);
ParseError addErrorMessage(Message m, ParseError e);
ParseError setErrorMessage(Message m, ParseError e);
ParseError setErrorPos(SourcePos pos, ParseError e);
ParseError mergeError(ParseError e1, ParseError e2);
bool errorIsUnknown(const ParseError& e);
// The messages sorted by kind, stable.
std::vector<Message> errorMessages(const ParseError& e);

// The message part of an error's text.
Str showErrorMessages(StrView msgOr, StrView msgUnknown, StrView msgExpecting,
                      StrView msgUnExpected, StrView msgEndOfInput,
                      const std::vector<Message>& sorted);
// The whole text of an error: position, ":" and the message part.
Str show(const ParseError& e);

}  // namespace quorvel::parse
