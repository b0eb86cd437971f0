#include "quorvel/types/show.hpp"

namespace quorvel::types {

namespace {

constexpr int appPrec = 10;

// Writes "(" before and ")" after the body when the precedence binds
// tighter than application.
template <typename Body>
void parensIf(int prec, Str& out, Body body) {
    const bool parens = prec > appPrec;
    if (parens) out.push_back(U'(');
    body();
    if (parens) out.push_back(U')');
}

template <typename List>
void showListOf(const List& vs, Str& out) {
    if (vs.empty()) {
        out.append(U"[]");
        return;
    }
    out.push_back(U'[');
    bool first = true;
    for (const auto& v : vs) {
        if (!first) out.push_back(U',');
        showsPrec(0, v, out);
        first = false;
    }
    out.push_back(U']');
}

template <typename T>
Str showOf(const T& v) {
    Str out;
    showsPrec(0, v, out);
    return out;
}

}  // namespace

void showsPrec(int prec, const SectionName& v, Str& out) {
    using Tag = SectionName::Tag;
    const char32_t* head = U"";
    switch (v.tag()) {
        case Tag::Text: head = U"Text "; break;
        case Tag::Data: head = U"Data "; break;
        case Tag::Bss: head = U"Bss "; break;
        case Tag::Rodata: head = U"Rodata "; break;
        case Tag::Common: out.append(kCommonName.chars()); return;
        case Tag::Primary: head = U"Primary "; break;
        case Tag::Other: head = U"Other "; break;
    }
    parensIf(prec, out, [&] {
        out.append(head);
        util::appendQuoted(v.first().str(), out);
        if (v.tag() == Tag::Other) {
            out.push_back(U' ');
            util::appendQuoted(v.second().str(), out);
        }
    });
}

void showsPrec(int prec, const ObjectName& v, Str& out) {
    parensIf(prec, out, [&] {
        if (v.tag() == ObjectName::Tag::Object) {
            out.append(U"Object ");
            util::appendQuoted(v.first().str(), out);
        } else {
            out.append(U"LibraryObj ");
            util::appendQuoted(v.first().str(), out);
            out.push_back(U' ');
            util::appendQuoted(v.second().str(), out);
        }
    });
}

void showsPrec(int prec, const Section& v, Str& out) {
    parensIf(prec, out, [&] {
        out.append(U"Section {sectname = ");
        showsPrec(0, v.sectname(), out);
        out.append(U", addr = ");
        out.append(util::decimal(v.addr()));
        out.append(U", sectsize = ");
        out.append(util::decimal(v.sectsize()));
        out.append(U", object = ");
        showsPrec(0, v.object(), out);
        out.push_back(U'}');
    });
}

void showsPrec(int prec, const Symbol& v, Str& out) {
    parensIf(prec, out, [&] {
        out.append(U"Symbol {symname = ");
        util::appendQuoted(v.symname().str(), out);
        out.append(U", symsize = ");
        out.append(util::decimal(v.symsize()));
        out.append(U", file = ");
        util::appendQuoted(v.file().str(), out);
        out.push_back(U'}');
    });
}

void showsPrec(int prec, const LinkMapFile& v, Str& out) {
    parensIf(prec, out, [&] {
        out.append(U"LinkMapFile {commonsyms = ");
        showList(v.commonsyms(), out);
        out.append(U", discarded = ");
        showList(v.discarded(), out);
        out.append(U", sections = ");
        showList(v.sections(), out);
        out.push_back(U'}');
    });
}

Str show(const SectionName& v) { return showOf(v); }
Str show(const ObjectName& v) { return showOf(v); }
Str show(const Section& v) { return showOf(v); }
Str show(const Symbol& v) { return showOf(v); }
Str show(const LinkMapFile& v) { return showOf(v); }

void showList(const std::vector<SectionName>& vs, Str& out) { showListOf(vs, out); }
void showList(const std::vector<ObjectName>& vs, Str& out) { showListOf(vs, out); }
void showList(const SectionList& vs, Str& out) { showListOf(vs, out); }
void showList(const std::vector<Symbol>& vs, Str& out) { showListOf(vs, out); }
void showList(const std::vector<LinkMapFile>& vs, Str& out) { showListOf(vs, out); }

}  // namespace quorvel::types
