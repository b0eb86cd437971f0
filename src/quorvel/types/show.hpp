// Textual forms of the link map records: each value written the way it is
// declared, an alternative as its name and quoted arguments, a record as its
// name and labelled fields between braces.
#pragma once

#include "quorvel/types/records.hpp"

#include <vector>

namespace quorvel::types {

// Appends the form of the value at precedence `prec` to `out`. Records and
// alternatives with arguments stand between parentheses at precedence 11
// or more; Common never does.
void showsPrec(int prec, const SectionName& v, Str& out);
void showsPrec(int prec, const ObjectName& v, Str& out);
void showsPrec(int prec, const Section& v, Str& out);
void showsPrec(int prec, const Symbol& v, Str& out);
void showsPrec(int prec, const LinkMapFile& v, Str& out);

// The form at precedence 0.
Str show(const SectionName& v);
Str show(const ObjectName& v);
Str show(const Section& v);
Str show(const Symbol& v);
Str show(const LinkMapFile& v);

// Appends "[]" or "[" elements separated by "," "]" to `out`.
void showList(const std::vector<SectionName>& vs, Str& out);
void showList(const std::vector<ObjectName>& vs, Str& out);
void showList(const SectionList& vs, Str& out);
void showList(const std::vector<Symbol>& vs, Str& out);
void showList(const std::vector<LinkMapFile>& vs, Str& out);

}  // namespace quorvel::types
