#include "quorvel/parse/engine.hpp"
#include "quorvel/parse/tokens.hpp"

#include "parse_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace parse = quorvel::parse;
using parse::Message;
using parse::MessageText;
using parse::ParseError;
using parse::Reply;
using parse::SourcePos;
using parse::State;
using quorvel::Str;
using quorvel::StrView;

namespace {

using namespace quorvel::testing;

SourcePos at(std::int64_t line, std::int64_t column) { return SourcePos(Str(), line, column); }

Message msg(Message::Kind k, StrView text) { return Message(k, MessageText::plain(text)); }
Message wanted(StrView t) { return msg(Message::Kind::Expect, t); }
Message found(StrView t) { return msg(Message::Kind::SysUnExpect, t); }

// A parser that fails without consuming and without messages.
Reply<char32_t> blankFailure(const State& s) { return Reply<char32_t>::failure(false, parse::blankAt(s)); }

// ---------------------------------------------------------------------------

TEST(Positions, UpdatePosCharMovesByTheCharacter) {
    struct Case {
        std::int64_t line, column;
        char32_t c;
        std::int64_t newLine, newColumn;
    };
    const Case cases[] = {
        {1, 1, U'\t', 1, 9},  {1, 8, U'\t', 1, 9},   {1, 9, U'\t', 1, 17}, {4, 16, U'\t', 4, 17},
        {2, 5, U'\r', 2, 6},  {2, 5, U'\n', 3, 1},   {1, 1, U'\n', 2, 1},  {7, 3, U'a', 7, 4},
        {1, 1, 0xE9, 1, 2},   {1, 1, 0x1D11E, 1, 2},
    };
    for (const Case& c : cases) {
        const SourcePos p = parse::updatePosChar(at(c.line, c.column), c.c);
        EXPECT_EQ(where(p), where(at(c.newLine, c.newColumn)))
            << "character " << static_cast<unsigned>(c.c) << " at " << where(at(c.line, c.column));
    }
    EXPECT_EQ(where(parse::updatePosString(at(1, 1), U"ab\tc\r\nd")), "(2,2)");
    EXPECT_EQ(u8(parse::updatePosChar(parse::initialPos(U"f"), U'x').sourceName()), "f");
}

TEST(ErrorOps, MergeKeepsTheFirstPositionAndBothMessageLists) {
    const ParseError e1(at(1, 5), {wanted(U"a"), found(U"b")});
    const ParseError e2(at(3, 1), {found(U"c"), wanted(U"d")});
    EXPECT_EQ(describe(parse::mergeError(e1, e2)), "(1,5) Exp:a Sys:b Sys:c Exp:d");
    EXPECT_EQ(describe(parse::mergeError(e2, e1)), "(3,1) Sys:c Exp:d Exp:a Sys:b");
    // A blank first error still gives its position.
    EXPECT_EQ(describe(parse::mergeError(parse::newErrorUnknown(at(1, 5)), e2)), "(1,5) Sys:c Exp:d");
    EXPECT_EQ(describe(parse::mergeError(e1, parse::newErrorUnknown(at(9, 9)))), "(1,5) Exp:a Sys:b");
}

TEST(ErrorOps, SetAddAndPositionOperations) {
    const ParseError e(at(2, 3), {wanted(U"a"), found(U"b"), wanted(U"c")});
    EXPECT_EQ(describe(parse::setErrorMessage(wanted(U"z"), e)), "(2,3) Exp:z Sys:b");
    EXPECT_EQ(describe(parse::setErrorMessage(found(U"z"), e)), "(2,3) Sys:z Exp:a Exp:c");
    EXPECT_EQ(describe(parse::setErrorMessage(wanted(U"z"), parse::newErrorUnknown(at(4, 4)))), "(4,4) Exp:z");
    EXPECT_EQ(describe(parse::addErrorMessage(wanted(U"z"), e)), "(2,3) Exp:z Exp:a Sys:b Exp:c");
    EXPECT_EQ(describe(parse::setErrorPos(at(9, 1), e)), "(9,1) Exp:a Sys:b Exp:c");
    EXPECT_EQ(describe(parse::newErrorMessage(found(U"q"), at(1, 2))), "(1,2) Sys:q");
    EXPECT_EQ(describe(e), "(2,3) Exp:a Sys:b Exp:c");  // arguments are not changed
    EXPECT_TRUE(parse::errorIsUnknown(parse::newErrorUnknown(at(1, 1))));
    EXPECT_FALSE(parse::errorIsUnknown(e));
}

TEST(ErrorOps, ErrorMessagesSortsByKindKeepingBuiltOrder) {
    const ParseError e(at(1, 1), {msg(Message::Kind::Message, U"m"), wanted(U"a"), found(U"b"),
                                  msg(Message::Kind::UnExpect, U"u"), wanted(U"c"), found(U"d"),
                                  msg(Message::Kind::UnExpect, U"v")});
    EXPECT_EQ(describe(ParseError(at(1, 1), parse::errorMessages(e))),
              "(1,1) Sys:b Sys:d UnExp:u UnExp:v Exp:a Exp:c Msg:m");
}

// ---------------------------------------------------------------------------

TEST(Combinators, SequenceFailingAfterConsumingIsConsumedError) {
    const auto p = parse::seq(parse::char_(U'0'), parse::char_(U'x'));
    EXPECT_EQ(describe(runOn(p, U"0y")), "consumed-error | (1,2) Exp:\"x\" Sys:\"y\"");
    EXPECT_EQ(describe(runOn(p, U"1")), "empty-error | (1,1) Exp:\"0\" Sys:\"1\"");
    EXPECT_EQ(describe(runOn(p, U"0x!")), "consumed-ok at (1,3) | (1,3)");
}

TEST(Combinators, ChoiceCommitsOnceTheFirstAlternativeConsumed) {
    int secondRuns = 0;
    const auto counted = [&secondRuns](const State& s) {
        ++secondRuns;
        return parse::string_(U"ax")(s);
    };
    const auto plain = parse::parserPlus(parse::string_(U"ab"), counted);
    EXPECT_EQ(describe(runOn(plain, U"ac")), "consumed-error | (1,1) Exp:\"ab\" Sys:\"c\"");
    EXPECT_EQ(secondRuns, 0);

    const auto attempt = parse::parserPlus(parse::try_(parse::string_(U"ab")), counted);
    EXPECT_EQ(describe(runOn(attempt, U"ax")), "consumed-ok at (1,3) | (1,3)");
    EXPECT_EQ(describe(runOn(attempt, U"ac")), "consumed-error | (1,1) Exp:\"ax\" Sys:\"c\"");
    const auto attemptThenChar = parse::parserPlus(parse::try_(parse::string_(U"ab")), parse::string_(U"z"));
    EXPECT_EQ(describe(runOn(attemptThenChar, U"ac")),
              "empty-error | (1,1) Exp:\"ab\" Sys:\"c\" Exp:\"z\" Sys:\"a\"");
}

TEST(Combinators, ChoiceOfEmptyFailuresMergesInChainOrder) {
    const auto choice = parse::parserPlus(parse::char_(U'a'), parse::char_(U'b'), parse::char_(U'c'));
    EXPECT_EQ(describe(runOn(choice, U"x")),
              "empty-error | (1,1) Exp:\"a\" Sys:\"x\" Exp:\"b\" Sys:\"x\" Exp:\"c\" Sys:\"x\"");
    EXPECT_EQ(describe(runOn(parse::label(choice, U"letter"), U"x")),
              "empty-error | (1,1) Exp:letter Sys:\"x\" Sys:\"x\" Sys:\"x\"");
    // An empty success after empty failures keeps their messages.
    const auto orReturn = parse::parserPlus(parse::char_(U'a'), parse::parserReturn(U'?'));
    EXPECT_EQ(describe(runOn(orReturn, U"x")), "empty-ok at (1,1) | (1,1) Exp:\"a\" Sys:\"x\"");
}

TEST(Combinators, LabelActsOnlyOnEmptyOutcomes) {
    using P = std::function<Reply<char32_t>(const State&)>;
    struct Case {
        const char* name;
        P p;
        std::u32string_view input;
        std::string want;
    };
    const Case cases[] = {
        {"empty-error, blank", blankFailure, U"x", "empty-error | (1,1) Exp:L"},
        {"empty-error", parse::char_(U'a'), U"x", "empty-error | (1,1) Exp:L Sys:\"x\""},
        {"empty-ok, blank", parse::parserReturn(U'?'), U"x", "empty-ok at (1,1) | (1,1)"},
        {"empty-ok with messages", parse::parserPlus(parse::char_(U'a'), parse::parserReturn(U'?')), U"x",
         "empty-ok at (1,1) | (1,1) Exp:L Sys:\"x\""},
        {"consumed-error", parse::seq(parse::char_(U'a'), parse::char_(U'b')), U"ax",
         "consumed-error | (1,2) Exp:\"b\" Sys:\"x\""},
        {"consumed-ok", parse::char_(U'a'), U"ax", "consumed-ok at (1,2) | (1,2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(runOn(parse::label(c.p, U"L"), c.input)), c.want) << c.name;
}

TEST(Combinators, ManyAndMany1) {
    const auto a = parse::char_(U'a');
    const auto m = parse::many(a);
    const auto m1 = parse::many1(a);
    const auto sk = parse::skipMany(a);

    EXPECT_EQ(describe(runOn(m, U"b")), "empty-ok at (1,1) | (1,1)");
    EXPECT_TRUE(runOn(m, U"b").value->empty());
    EXPECT_EQ(describe(runOn(sk, U"b")), "empty-ok at (1,1) | (1,1)");
    EXPECT_EQ(describe(runOn(m1, U"b")), "empty-error | (1,1) Exp:\"a\" Sys:\"b\"");

    // After a success the last, failed attempt leaves no trace.
    for (const auto& r : {runOn(m, U"aab"), runOn(m1, U"aab")}) {
        EXPECT_EQ(describe(r), "consumed-ok at (1,3) | (1,3)");
        EXPECT_EQ(r.value->size(), 2u);
    }
    EXPECT_EQ(describe(runOn(sk, U"aab")), "consumed-ok at (1,3) | (1,3)");

    // A repetition that fails after consuming fails as a whole.
    const auto ab = parse::string_(U"ab");
    EXPECT_EQ(describe(runOn(parse::many(ab), U"abac")), "consumed-error | (1,3) Exp:\"ab\" Sys:\"c\"");
    EXPECT_EQ(describe(runOn(parse::many1(ab), U"abac")), "consumed-error | (1,3) Exp:\"ab\" Sys:\"c\"");
    EXPECT_EQ(describe(runOn(parse::skipMany(ab), U"abac")), "consumed-error | (1,3) Exp:\"ab\" Sys:\"c\"");
    EXPECT_EQ(describe(runOn(parse::many1(ab), U"ac")), "consumed-error | (1,1) Exp:\"ab\" Sys:\"c\"");
}

TEST(Combinators, RepetitionOfAnEmptySuccessStops) {
    const auto r = runOn(parse::many(parse::parserReturn(1)), U"x");
    EXPECT_FALSE(r.ok);
    const auto r1 = runOn(parse::many1(parse::parserReturn(1)), U"x");
    EXPECT_FALSE(r1.ok);
}

TEST(Combinators, TryTurnsAConsumedFailureIntoAnEmptyOneAtTheStart) {
    const auto five = parse::seq(parse::string_(U"abcd"), parse::char_(U'e'), parse::char_(U'X'));
    EXPECT_EQ(describe(runOn(five, U"abcdeY")), "consumed-error | (1,6) Exp:\"X\" Sys:\"Y\"");
    EXPECT_EQ(describe(runOn(parse::try_(five), U"abcdeY")), "empty-error | (1,1) Exp:\"X\" Sys:\"Y\"");
    EXPECT_EQ(describe(runOn(parse::try_(five), U"abcdeX")), "consumed-ok at (1,7) | (1,7)");
    EXPECT_EQ(describe(runOn(parse::try_(five), U"z")), "empty-error | (1,1) Exp:\"abcd\" Sys:\"z\"");
}

TEST(Combinators, RunPTGivesTheValueOrTheError) {
    const auto ok = parse::runPT(parse::string_(U"AB"), Str(), parse::Input::fromText(U"ABCD\n"));
    ASSERT_EQ(ok.index(), 1u);
    EXPECT_EQ(u8(Str(std::get<1>(ok))), "AB");

    const auto bad = parse::runPT(parse::seq(parse::char_(U'A'), parse::char_(U'C')), U"name",
                                  parse::Input::fromText(U"AB"));
    ASSERT_EQ(bad.index(), 0u);
    EXPECT_EQ(describe(std::get<0>(bad)), "(1,2) Exp:\"C\" Sys:\"B\"");
    EXPECT_EQ(u8(std::get<0>(bad).errorPos().sourceName()), "name");
}

TEST(Combinators, SequencesGroupToTheRight) {
    // p succeeds without consuming but with messages, q succeeds without
    // consuming, r fails without consuming: grouped to the right, p's
    // messages reach the error; grouped to the left, they are dropped.
    const auto p = parse::parserPlus(parse::char_(U'a'), parse::parserReturn(U'?'));
    const auto q = parse::parserReturn(U'!');
    const auto r = parse::char_(U'c');
    EXPECT_EQ(describe(runOn(parse::seq(p, q, r), U"b")),
              "empty-error | (1,1) Exp:\"a\" Sys:\"b\" Exp:\"c\" Sys:\"b\"");
    EXPECT_EQ(describe(runOn(parse::seq(p, parse::seq(q, r)), U"b")),
              "empty-error | (1,1) Exp:\"a\" Sys:\"b\" Exp:\"c\" Sys:\"b\"");
    EXPECT_EQ(describe(runOn(parse::seq(parse::seq(p, q), r), U"b")), "empty-error | (1,1) Exp:\"c\" Sys:\"b\"");
}

// Steps with every outcome, each leaving its own message, to compare the
// imperative Sequence with a chain of parserBind.
enum class Kind { ConsumedOk, EmptyOk, EmptyError, ConsumedError };

using Step = std::function<Reply<int>(const State&)>;

Step makeStep(Kind kind, int id) {
    return [kind, id](const State& s) -> Reply<int> {
        const Str text = U"s" + Str(1, static_cast<char32_t>(U'0' + id));
        const auto tagged = [&text](const State& at) {
            return parse::newErrorMessage(Message(Message::Kind::Message, MessageText::owned(text)), at.pos);
        };
        State next = s;
        if (kind == Kind::ConsumedOk || kind == Kind::ConsumedError) {
            std::uint32_t w;
            const char32_t c = next.input.peek(w);
            next.input.advance(w);
            next.pos.step(c);
        }
        switch (kind) {
        case Kind::ConsumedOk: return Reply<int>::success(true, id, next, tagged(next));
        case Kind::EmptyOk: return Reply<int>::success(false, id, next, tagged(next));
        case Kind::EmptyError: return Reply<int>::failure(false, tagged(next));
        case Kind::ConsumedError: return Reply<int>::failure(true, tagged(next));
        }
        return Reply<int>::failure(false, tagged(next));
    };
}

Step bindChain(const std::vector<Step>& steps, std::size_t i) {
    if (i + 1 == steps.size()) return steps[i];
    return parse::parserBind(steps[i], [rest = bindChain(steps, i + 1)](int) { return rest; });
}

Reply<int> runSequence(const std::vector<Step>& steps, const State& s) {
    parse::Sequence q(s);
    std::optional<int> last;
    for (const Step& step : steps) {
        if (!(last = q(step))) return q.fail<int>();
    }
    return q.done(last.value_or(-1));
}

TEST(Combinators, SequenceMatchesARightGroupedBindChain) {
    const Kind all[] = {Kind::ConsumedOk, Kind::EmptyOk, Kind::EmptyError, Kind::ConsumedError};
    for (std::size_t len = 1; len <= 4; ++len) {
        std::size_t combos = 1;
        for (std::size_t i = 0; i < len; ++i) combos *= 4;
        for (std::size_t code = 0; code < combos; ++code) {
            std::vector<Step> steps;
            std::string name;
            for (std::size_t i = 0, c = code; i < len; ++i, c /= 4) {
                steps.push_back(makeStep(all[c % 4], static_cast<int>(i)));
                name += "CEec"[c % 4];
            }
            const Reply<int> viaBind = bindChain(steps, 0)(stateOf(U"abcdefgh"));
            const Reply<int> viaSequence = runSequence(steps, stateOf(U"abcdefgh"));
            EXPECT_EQ(describe(viaSequence), describe(viaBind)) << name;
            if (viaBind.ok && viaSequence.ok) {
                EXPECT_EQ(*viaSequence.value, *viaBind.value) << name;
            }
        }
    }
    // A few outcomes spelled out, so that both sides cannot be wrong alike.
    const auto run = [](std::vector<Kind> kinds) {
        std::vector<Step> steps;
        for (std::size_t i = 0; i < kinds.size(); ++i) steps.push_back(makeStep(kinds[i], static_cast<int>(i)));
        return describe(runSequence(steps, stateOf(U"abcdefgh")));
    };
    EXPECT_EQ(run({Kind::ConsumedOk, Kind::EmptyOk, Kind::EmptyError}), "consumed-error | (1,2) Msg:s0 Msg:s1 Msg:s2");
    EXPECT_EQ(run({Kind::EmptyOk, Kind::ConsumedOk, Kind::EmptyOk, Kind::EmptyError}),
              "consumed-error | (1,2) Msg:s1 Msg:s2 Msg:s3");
    EXPECT_EQ(run({Kind::EmptyOk, Kind::EmptyOk, Kind::EmptyError}), "empty-error | (1,1) Msg:s0 Msg:s1 Msg:s2");
    EXPECT_EQ(run({Kind::ConsumedOk, Kind::EmptyOk}), "consumed-ok at (1,2) | (1,2) Msg:s1");
    EXPECT_EQ(run({Kind::EmptyOk, Kind::ConsumedError}), "consumed-error | (1,2) Msg:s1");
    EXPECT_EQ(run({}), "empty-ok at (1,1) | (1,1)");
}

}  // namespace

// ---------------------------------------------------------------------------

// How many pieces of a long run of letters are still held when the run has
// been read, by the combinator around it: only a backtracking attempt holds
// the input from its start, to read it again; everything else lets it go.
TEST(Combinators, OnlyABacktrackingAttemptHoldsTheInputBehindIt) {
    const std::string text = std::string(20000, 'a') + "!";
    constexpr std::size_t kPiece = 16;
    // The run of letters, then a look at the pieces still held.
    const auto probed = [](const parse::Input& in, std::size_t& live) {
        return parse::seq(parse::skipMany(parse::char_(U'a')), [&in, &live](const State& s) {
            live = in.livePieces();
            return Reply<char32_t>::success(false, U'.', s, parse::blankAt(s));
        });
    };
    using Run = std::function<void(const parse::Input&, std::size_t& live)>;
    // Runs the probed run inside what `around` makes of it.
    const auto inside = [&probed](auto around) -> Run {
        return [&probed, around](const parse::Input& in, std::size_t& live) {
            const auto r = parse::runPT(around(probed(in, live)), Str(), in);
            EXPECT_EQ(r.index(), 1u);
        };
    };
    struct Case {
        const char* combinator;
        bool held;
        Run run;
    };
    const Case cases[] = {
        {"a sequence", false, inside([](auto p) { return p; })},
        {"the first of a choice", false, inside([](auto p) { return parse::parserPlus(p, parse::parserReturn(U'-')); })},
        {"the second of a choice", false, inside([](auto p) { return parse::parserPlus(parse::char_(U'b'), p); })},
        {"a label", false, inside([](auto p) { return parse::label(p, U"run"); })},
        {"a repetition", false, inside([](auto p) { return parse::many1(parse::seq(p, parse::char_(U'!'))); })},
        {"a backtracking attempt", true, inside([](auto p) { return parse::try_(p); })},
        {"an attempt in a choice", true,
         inside([](auto p) { return parse::parserPlus(parse::try_(p), parse::parserReturn(U'-')); })},
    };
    for (const Case& c : cases) {
        const parse::Input in = parse::Input::fromBytes(text, kPiece);
        std::size_t live = 0;
        c.run(in, live);
        if (c.held)
            EXPECT_GE(live, text.size() / kPiece) << c.combinator;
        else
            EXPECT_LE(live, 3u) << c.combinator;
        EXPECT_EQ(in.livePieces(), 0u) << c.combinator;
    }
}

// A parser that takes the state over hands it back, unchanged, when it
// fails without consuming, so that the next alternative runs from there.
TEST(Combinators, AnEmptyFailureHandsTheStateBack) {
    const parse::Input in = parse::Input::fromBytes("xyz", 1);
    State s{in.start(), at(1, 1)};
    const auto p = parse::parserPlus(parse::seq(parse::char_(U'a'), parse::char_(U'b')),
                                     parse::label(parse::char_(U'c'), U"c"));
    Reply<char32_t> r = parse::handOver(p, std::move(s));
    ASSERT_FALSE(r.ok);
    EXPECT_FALSE(r.consumed);
    std::uint32_t w;
    EXPECT_EQ(r.state.input.peek(w), U'x');
    EXPECT_EQ(where(r.state.pos), "(1,1)");
}
