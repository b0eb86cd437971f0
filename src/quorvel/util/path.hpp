// The components of a path, taken one at a time from a view of its
// characters, which may be bytes or code points.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace quorvel::util {

// A component: a piece of the path between slashes, with a "/" in front of
// it when it is the first component of a path that begins with "/" (the
// piece is empty for the path made of slashes alone).
template <class Char>
struct PathComponent {
    bool rooted = false;
    std::basic_string_view<Char> piece;

    std::size_t size() const { return piece.size() + (rooted ? 1 : 0); }

    // Whether its characters are those of `text`.
    template <class Other>
    bool equals(std::basic_string_view<Other> text) const {
        if (text.size() != size()) return false;
        if (rooted) {
            if (text.front() != Other('/')) return false;
            text.remove_prefix(1);
        }
        return std::equal(piece.begin(), piece.end(), text.begin(), [](Char a, Other b) {
            return static_cast<char32_t>(a) == static_cast<char32_t>(b);
        });
    }
};

// The components of a path in order: split at "/" only, empty and "."
// pieces dropped, a leading "/" kept on the first component, or "/" alone
// when no piece is left. Nothing is copied.
template <class Char>
class PathComponents {
public:
    using View = std::basic_string_view<Char>;

    explicit PathComponents(View path) : path_(path), rooted_(!path.empty() && path.front() == Char('/')) {}

    // The next component, into `c`; false when there is none left.
    bool next(PathComponent<Char>& c) {
        while (start_ <= path_.size()) {
            const std::size_t slash = path_.find(Char('/'), start_);
            const std::size_t end = slash == View::npos ? path_.size() : slash;
            const View piece = path_.substr(start_, end - start_);
            start_ = end + 1;
            if (piece.empty() || (piece.size() == 1 && piece.front() == Char('.'))) continue;
            c = {rooted_ && first_, piece};
            first_ = false;
            return true;
        }
        if (rooted_ && first_) {
            first_ = false;
            c = {true, View()};
            return true;
        }
        return false;
    }

private:
    View path_;
    std::size_t start_ = 0;
    bool rooted_;
    bool first_ = true;
};

}  // namespace quorvel::util
