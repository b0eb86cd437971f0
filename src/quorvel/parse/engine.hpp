// The parser engine: states, the four outcomes, and the combinators for
// sequence, ordered choice, backtracking attempt, labelled expectation and
// repetition.
//
// A parser is any callable `Reply<T>(const State&)`. Combinators are
// templates that build new callables, so that nothing is type-erased on the
// hot paths. Repetitions loop; nothing recurses per repeated item.
#pragma once

#include "quorvel/parse/error.hpp"
#include "quorvel/parse/input.hpp"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quorvel::parse {

struct Unit {};

// What a parser runs on: the input not yet consumed and its position.
struct State {
    Cursor input;
    SourcePos pos;
};

// An outcome: consumed or empty, and Ok (value, state, error) or Error.
template <class T>
struct Reply {
    using value_type = T;

    bool consumed = false;
    bool ok = false;
    std::optional<T> value;
    State state;  // meaningful for Ok only
    ParseError error;

    static Reply success(bool consumed, T v, State s, ParseError e) {
        Reply r;
        r.consumed = consumed;
        r.ok = true;
        r.value.emplace(std::move(v));
        r.state = std::move(s);
        r.error = std::move(e);
        return r;
    }
    static Reply failure(bool consumed, ParseError e) {
        Reply r;
        r.consumed = consumed;
        r.ok = false;
        r.error = std::move(e);
        return r;
    }
};

template <class P>
using ReplyOf = std::invoke_result_t<const P&, const State&>;
template <class P>
using ValueOf = typename ReplyOf<P>::value_type;

inline ParseError blankAt(const State& s) { return newErrorUnknown(s.pos); }

// Yields x without consuming.
template <class T>
auto parserReturn(T x) {
    return [x = std::move(x)](const State& s) { return Reply<T>::success(false, x, s, blankAt(s)); };
}

// Sequence: runs p, then the parser that f makes from p's value.
template <class P, class F>
auto parserBind(P p, F f) {
    using T = ValueOf<P>;
    using Q = std::invoke_result_t<const F&, T&&>;
    using U = ValueOf<Q>;
    return [p = std::move(p), f = std::move(f)](const State& s) -> Reply<U> {
        ReplyOf<P> r1 = p(s);
        if (!r1.ok) return Reply<U>::failure(r1.consumed, std::move(r1.error));
        Q q = f(std::move(*r1.value));
        Reply<U> r2 = q(r1.state);
        if (r2.consumed) return r2;
        r2.consumed = r1.consumed;
        if (!r2.ok) r2.error = mergeError(std::move(r1.error), std::move(r2.error));
        return r2;
    };
}

// Sequence that drops the first value: p then q.
template <class P, class Q>
auto seq(P p, Q q) {
    return parserBind(std::move(p), [q = std::move(q)](auto&&) { return q; });
}
template <class P, class Q, class R, class... Rest>
auto seq(P p, Q q, R r, Rest... rest) {
    // Groups to the right: p, then the sequence of all the others.
    return seq(std::move(p), seq(std::move(q), std::move(r), std::move(rest)...));
}

// Ordered choice, p <|> q.
template <class P, class Q>
auto parserPlus(P p, Q q) {
    using T = ValueOf<P>;
    static_assert(std::is_same_v<T, ValueOf<Q>>, "alternatives must yield the same type");
    return [p = std::move(p), q = std::move(q)](const State& s) -> Reply<T> {
        Reply<T> r1 = p(s);
        if (r1.consumed || r1.ok) return r1;
        Reply<T> r2 = q(s);
        if (r2.consumed) return r2;
        r2.error = mergeError(std::move(r1.error), std::move(r2.error));
        return r2;
    };
}
template <class P, class Q, class R, class... Rest>
auto parserPlus(P p, Q q, R r, Rest... rest) {
    return parserPlus(std::move(p), parserPlus(std::move(q), std::move(r), std::move(rest)...));
}

// Backtracking attempt: a failure after consuming becomes an empty failure
// at the position where the attempt began.
template <class P>
auto try_(P p) {
    return [p = std::move(p)](const State& s) -> ReplyOf<P> {
        ReplyOf<P> r = p(s);
        if (r.consumed && !r.ok) {
            r.consumed = false;
            r.error.setPos(s.pos);
        }
        return r;
    };
}

// Labelled expectation, p <?> text. The text must outlive the errors.
template <class P>
auto label(P p, StrView text) {
    return [p = std::move(p), text](const State& s) -> ReplyOf<P> {
        ReplyOf<P> r = p(s);
        if (r.consumed) return r;
        if (r.ok && errorIsUnknown(r.error)) return r;
        r.error = setErrorMessage(Expect(MessageText::plain(text)), std::move(r.error));
        return r;
    };
}

namespace detail {

// Runs the repetition of p from s; `add` receives each value. Returns the
// consumed flag, and on a consumed error that error; `s` is left at the
// state after the last success.
template <class P, class Add>
bool repeat(const P& p, State& s, bool& consumedAny, ParseError& failure, Add add) {
    for (;;) {
        ReplyOf<P> r = p(s);
        if (r.consumed) {
            if (!r.ok) {
                failure = std::move(r.error);
                return false;
            }
            consumedAny = true;
            add(std::move(*r.value));
            s = std::move(r.state);
            continue;
        }
        if (!r.ok) return true;
        // A repeated parser must consume when it succeeds; stop rather than
        // loop forever.
        failure = setErrorMessage(
            MessageMsg(MessageText::plain(U"combinator 'many' is applied to a parser that accepts an empty string.")),
            std::move(r.error));
        return false;
    }
}

}  // namespace detail

// Zero or more repetitions of p, yielding their values.
template <class P>
auto many(P p) {
    using T = ValueOf<P>;
    return [p = std::move(p)](auto&& s0) -> Reply<std::vector<T>> {
        State s = std::forward<decltype(s0)>(s0);
        bool consumed = false;
        ParseError failure;
        std::vector<T> xs;
        if (!detail::repeat(p, s, consumed, failure, [&xs](T&& x) { xs.push_back(std::move(x)); }))
            return Reply<std::vector<T>>::failure(true, std::move(failure));
        ParseError blank = blankAt(s);
        return Reply<std::vector<T>>::success(consumed, std::move(xs), std::move(s), std::move(blank));
    };
}

// As many, without gathering the values.
template <class P>
auto skipMany(P p) {
    using T = ValueOf<P>;
    return [p = std::move(p)](auto&& s0) -> Reply<Unit> {
        State s = std::forward<decltype(s0)>(s0);
        bool consumed = false;
        ParseError failure;
        if (!detail::repeat(p, s, consumed, failure, [](T&&) {}))
            return Reply<Unit>::failure(true, std::move(failure));
        ParseError blank = blankAt(s);
        return Reply<Unit>::success(consumed, Unit{}, std::move(s), std::move(blank));
    };
}

// One or more repetitions of p.
template <class P>
auto many1(P p) {
    using T = ValueOf<P>;
    return [p = std::move(p)](auto&& s0) -> Reply<std::vector<T>> {
        Reply<T> r = p(std::forward<decltype(s0)>(s0));
        if (!r.ok) return Reply<std::vector<T>>::failure(r.consumed, std::move(r.error));
        std::vector<T> xs;
        xs.push_back(std::move(*r.value));
        State s = std::move(r.state);
        bool consumed = false;
        ParseError failure;
        if (!detail::repeat(p, s, consumed, failure, [&xs](T&& x) { xs.push_back(std::move(x)); }))
            return Reply<std::vector<T>>::failure(true, std::move(failure));
        ParseError blank = blankAt(s);
        return Reply<std::vector<T>>::success(r.consumed || consumed, std::move(xs), std::move(s),
                                              std::move(blank));
    };
}

// Runs a sequence of steps one after the other, the way a chain of
// parserBind grouped to the right does: a step's empty failure merges with
// the errors of the steps since the last one that consumed, any failure
// after consumed input is a consumed failure, and a success carries the
// error of its last step.
//
//     Sequence q(s);
//     auto a = q(p1); if (!a) return q.fail<T>();
//     auto b = q(p2); if (!b) return q.fail<T>();
//     return q.done(T{...});
class Sequence {
public:
    explicit Sequence(const State& s) : state_(s) {}
    explicit Sequence(State&& s) : state_(std::move(s)) {}

    // The state is handed to the step as an rvalue: a step that can take it
    // over (to let go of the input behind it while it reads on) may do so.
    template <class P>
    std::optional<ValueOf<P>> operator()(const P& p) {
        ReplyOf<P> r = p(std::move(state_));
        if (!r.ok) {
            failConsumed_ = consumed_ || r.consumed;
            if (r.consumed || !pending_) {
                failure_ = std::move(r.error);
            } else {
                failure_ = mergeError(std::move(*pending_), std::move(r.error));
            }
            return std::nullopt;
        }
        if (r.consumed || !pending_) {
            pending_ = r.error;
        } else {
            pending_ = mergeError(std::move(*pending_), r.error);
        }
        consumed_ = consumed_ || r.consumed;
        last_ = std::move(r.error);
        state_ = std::move(r.state);
        return std::move(r.value);
    }

    template <class T>
    Reply<T> fail() {
        return Reply<T>::failure(failConsumed_, std::move(failure_));
    }
    template <class T>
    Reply<T> done(T value) {
        if (!pending_) last_ = blankAt(state_);  // no step ran: as parserReturn
        return Reply<T>::success(consumed_, std::move(value), std::move(state_), std::move(last_));
    }

private:
    State state_;
    bool consumed_ = false;
    std::optional<ParseError> pending_;  // what a later empty failure merges with
    ParseError last_;
    bool failConsumed_ = false;
    ParseError failure_;
};

// Runs p over a whole input from its first character. Text after the point
// where p stops is never looked at.
template <class P>
std::variant<ParseError, ValueOf<P>> runPT(const P& p, Str sourceName, const Input& input) {
    State s{input.start(), initialPos(std::move(sourceName))};
    ReplyOf<P> r = p(std::move(s));
    if (r.ok) return std::move(*r.value);
    return std::move(r.error);
}

}  // namespace quorvel::parse
