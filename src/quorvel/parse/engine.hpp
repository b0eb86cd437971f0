// The parser engine: states, the four outcomes, and the combinators for
// sequence, ordered choice, backtracking attempt, labelled expectation and
// repetition.
//
// A parser is any callable `Reply<T>(const State&)`. Combinators are
// templates that build new callables, so that nothing is type-erased on the
// hot paths. Repetitions loop; nothing recurses per repeated item.
//
// A parser that marks itself with `kTakesOver` also takes a state handed to
// it as an rvalue, and owns it from then on: as it reads on it lets go of
// the input behind it, so that a long token costs only what is kept of it.
// Such a parser hands the state back, unchanged, in the reply of a failure
// that consumed nothing, so that its caller can try an alternative from
// there without holding a copy of the state while it ran. The combinators
// take over and hand back in the same way; only a backtracking attempt
// (try_) holds its start, for as long as its parser runs.
#pragma once

#include "quorvel/parse/error.hpp"
#include "quorvel/parse/input.hpp"

#include <optional>
#include <concepts>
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
    // A failure that consumed nothing, handing back the state it was given.
    static Reply emptyFailure(ParseError e, State back) {
        Reply r;
        r.ok = false;
        r.error = std::move(e);
        r.state = std::move(back);
        return r;
    }
    // A failure after `consumed` input: with nothing consumed, it hands back
    // `back`.
    static Reply failure(bool consumed, ParseError e, State&& back) {
        return consumed ? failure(true, std::move(e)) : emptyFailure(std::move(e), std::move(back));
    }
};

template <class P>
using ReplyOf = std::invoke_result_t<const P&, const State&>;
template <class P>
using ValueOf = typename ReplyOf<P>::value_type;

inline ParseError blankAt(const State& s) { return newErrorUnknown(s.pos); }

// Whether p takes over a state handed to it as an rvalue (see above).
template <class P>
concept TakesOver = std::remove_cvref_t<P>::kTakesOver;

// The members that mark a parser as one that takes states over: the mark,
// a call on a state of the caller's (on a copy of it), and the declaration
// of the call on a state it takes over, whose body may follow.
#define QUORVEL_TAKES_OVER(Value)                                                   \
    static constexpr bool kTakesOver = true;                                        \
    Reply<Value> operator()(const State& s) const { return (*this)(State(s)); } \
    Reply<Value> operator()(State&& s) const

// Runs p on a state that the caller gives up; a failure that consumed
// nothing hands it back. A parser that does not take states over reads the
// caller's while it runs.
template <class P>
ReplyOf<P> handOver(const P& p, State&& s) {
    if constexpr (TakesOver<P>) {
        return p(std::move(s));
    } else {
        ReplyOf<P> r = p(std::as_const(s));
        if (!r.ok && !r.consumed) r.state = std::move(s);
        return r;
    }
}

// Yields x without consuming.
template <class T>
auto parserReturn(T x) {
    return [x = std::move(x)](const State& s) { return Reply<T>::success(false, x, s, blankAt(s)); };
}

// Sequence: runs p, then the parser that f makes from p's value.
template <class P, class F>
struct Bind {
    using T = ValueOf<P>;
    using Q = std::invoke_result_t<const F&, T&&>;
    using U = ValueOf<Q>;
    P p;
    F f;
    QUORVEL_TAKES_OVER(U) {
        ReplyOf<P> r1 = handOver(p, std::move(s));
        if (!r1.ok) return Reply<U>::failure(r1.consumed, std::move(r1.error), std::move(r1.state));
        Q q = f(std::move(*r1.value));
        Reply<U> r2 = handOver(q, std::move(r1.state));
        if (r2.consumed) return r2;
        r2.consumed = r1.consumed;
        if (!r2.ok) r2.error = mergeError(std::move(r1.error), std::move(r2.error));
        return r2;
    }
};
template <class P, class F>
auto parserBind(P p, F f) {
    return Bind<P, F>{std::move(p), std::move(f)};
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
struct Plus {
    using T = ValueOf<P>;
    static_assert(std::is_same_v<T, ValueOf<Q>>, "alternatives must yield the same type");
    P p;
    Q q;
    QUORVEL_TAKES_OVER(T) {
        Reply<T> r1 = handOver(p, std::move(s));
        if (r1.consumed || r1.ok) return r1;
        Reply<T> r2 = handOver(q, std::move(r1.state));
        if (r2.consumed) return r2;
        r2.error = mergeError(std::move(r1.error), std::move(r2.error));
        return r2;
    }
};
template <class P, class Q>
auto parserPlus(P p, Q q) {
    return Plus<P, Q>{std::move(p), std::move(q)};
}
template <class P, class Q, class R, class... Rest>
auto parserPlus(P p, Q q, R r, Rest... rest) {
    return parserPlus(std::move(p), parserPlus(std::move(q), std::move(r), std::move(rest)...));
}

// Backtracking attempt: a failure after consuming becomes an empty failure
// at the position where the attempt began. The attempt holds its start
// while p runs: the input from there on stays, to be read again.
template <class P>
struct Try {
    P p;
    QUORVEL_TAKES_OVER(ValueOf<P>) {
        State start = s;
        ReplyOf<P> r = handOver(p, std::move(s));
        if (r.consumed && !r.ok) {
            r.consumed = false;
            r.error.setPos(start.pos);
            r.state = std::move(start);
        }
        return r;
    }
};
template <class P>
auto try_(P p) {
    return Try<P>{std::move(p)};
}

// Labelled expectation, p <?> text. The text must outlive the errors.
template <class P>
struct Label {
    P p;
    StrView text;
    QUORVEL_TAKES_OVER(ValueOf<P>) {
        ReplyOf<P> r = handOver(p, std::move(s));
        if (r.consumed) return r;
        if (r.ok && errorIsUnknown(r.error)) return r;
        r.error = setErrorMessage(Expect(MessageText::plain(text)), std::move(r.error));
        return r;
    }
};
template <class P>
auto label(P p, StrView text) {
    return Label<P>{std::move(p), text};
}

namespace detail {

// Runs the repetition of p from s, putting each value into `out`. Returns
// the consumed flag, and on a consumed error that error; `s` is left at the
// state after the last success.
template <class P, class Sink>
bool repeat(const P& p, State& s, bool& consumedAny, ParseError& failure, Sink& out) {
    for (;;) {
        ReplyOf<P> r = handOver(p, std::move(s));
        if (r.consumed) {
            if (!r.ok) {
                failure = std::move(r.error);
                return false;
            }
            consumedAny = true;
            out.push_back(std::move(*r.value));
            s = std::move(r.state);
            continue;
        }
        s = std::move(r.state);
        if (!r.ok) return true;
        // A repeated parser must consume when it succeeds; stop rather than
        // loop forever.
        failure = setErrorMessage(
            MessageMsg(MessageText::plain(U"combinator 'many' is applied to a parser that accepts an empty string.")),
            std::move(r.error));
        return false;
    }
}

// Where a repetition puts the values of its parser: into a list, or
// nowhere. A sink gives what it gathered with take().
template <class T>
struct ListOf {
    std::vector<T> items;
    void push_back(T&& x) { items.push_back(std::move(x)); }
    std::vector<T> take() { return std::move(items); }
};
struct Dropped {
    template <class T>
    void push_back(T&&) {}
    Unit take() { return {}; }
};

}  // namespace detail

// Zero or more repetitions of p (one or more, with One), their values put
// into a Sink; yields what the sink gathered.
template <class P, class Sink, bool One>
struct Repetition {
    using Value = decltype(std::declval<Sink&>().take());
    P p;
    QUORVEL_TAKES_OVER(Value) {
        State n = std::move(s);
        Sink out;
        bool consumed = false;
        if constexpr (One) {
            ReplyOf<P> first = handOver(p, std::move(n));
            if (!first.ok) return Reply<Value>::failure(first.consumed, std::move(first.error), std::move(first.state));
            out.push_back(std::move(*first.value));
            n = std::move(first.state);
            consumed = first.consumed;
        }
        bool more = false;
        ParseError failure;
        if (!detail::repeat(p, n, more, failure, out)) return Reply<Value>::failure(true, std::move(failure));
        ParseError blank = blankAt(n);
        return Reply<Value>::success(consumed || more, out.take(), std::move(n), std::move(blank));
    }
};

// Zero or more repetitions of p, yielding their values.
template <class P>
auto many(P p) {
    return Repetition<P, detail::ListOf<ValueOf<P>>, false>{std::move(p)};
}

// As many, without gathering the values.
template <class P>
auto skipMany(P p) {
    return Repetition<P, detail::Dropped, false>{std::move(p)};
}

// One or more repetitions of p.
template <class P>
auto many1(P p) {
    return Repetition<P, detail::ListOf<ValueOf<P>>, true>{std::move(p)};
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

    // The state is handed to the step: a step that takes it over lets go
    // of the input behind it while it reads on.
    template <class P>
    std::optional<ValueOf<P>> operator()(const P& p) {
        ReplyOf<P> r = handOver(p, std::move(state_));
        if (!r.ok) {
            failConsumed_ = consumed_ || r.consumed;
            if (!failConsumed_) state_ = std::move(r.state);  // to hand back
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

    // The failure of the step that failed; when nothing was consumed, it
    // hands back the state the sequence was given.
    template <class T>
    Reply<T> fail() {
        return Reply<T>::failure(failConsumed_, std::move(failure_), std::move(state_));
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
