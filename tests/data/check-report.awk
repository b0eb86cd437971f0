# Writes the size report of a GNU ld map file as `quorvel -a` prints it,
# worked out from the map's lines without the program, to check the
# program's expected outputs against:
#
#   awk -f tests/data/check-report.awk tests/data/firmware-o0.map |
#       diff - tests/e2e/expected/o0-all.out
#
# -v lists=LETTERS lists only the kinds of those of the letters t, r, d, b
# and c that it holds, as the switches -t, -r, -d, -b and -c do (the
# default is all five; -v lists=- gives the report without switches).
# Plain POSIX awk (mawk will do); sizes are summed as awk numbers, exact up
# to 2^53. It reads maps in the layout that GNU ld writes and the readable
# test maps keep to:
#   - the output sections .text, .rodata, .data and .bss are found, in this
#     order, by their header at the start of a line;
#   - the input sections of each are the lines after its header that begin
#     with a space and a section name (".name" or "COMMON"), with the
#     address, the size and the object path after it, on the same line or,
#     when the name stands alone, on the next; the list ends at the first
#     line that does not begin with a space;
#   - a section counts when the components of its object path (split at
#     "/", empty and "." ones dropped, a leading "/" kept on the first)
#     agree with src, targets, uc3, bsp, qirn as far as both go; its kind is
#     that of its own name: .text or .text.<suffix> is text, and so on for
#     .rodata, .data and .bss; COMMON is common; any other name counts
#     nowhere;
#   - each listing holds the counted sections of its kind, largest first
#     and of equal sizes the later first: the size, the name (".text" for a
#     bare .text, the suffix alone otherwise, "Common" for COMMON) and the
#     object path without its first 24 characters.

BEGIN {
    if (lists == "") lists = "trdbc"
    nproject = split("src/targets/uc3/bsp/qirn", project, "/")
    nheads = split("text rodata data bss", heads, " ")
    head = 0      # the output sections found so far
    inlist = 0    # within the input sections of the last one found
}

function hexvalue(s,    v, i, d) {
    v = 0
    s = tolower(substr(s, 3))
    for (i = 1; i <= length(s); i++) {
        d = index("0123456789abcdef", substr(s, i, 1)) - 1
        v = v * 16 + d
    }
    return v
}

function counted(path,    n, parts, i, k, c) {
    n = split(path, parts, "/")
    k = 0
    for (i = 1; i <= n && k < nproject; i++) {
        c = parts[i]
        if (c == "" || c == ".") continue
        if (k == 0 && substr(path, 1, 1) == "/") c = "/" c
        k++
        if (c != project[k]) return 0
    }
    if (k == 0 && substr(path, 1, 1) == "/" && nproject > 0) return project[1] == "/"
    return 1
}

# The kind of a section name and its display name, into kind and shown.
function classify(name,    i, w) {
    kind = ""
    if (name == "COMMON") {
        kind = "common"
        shown = "Common"
        return
    }
    for (i = 1; i <= nheads; i++) {
        w = "." heads[i]
        if (name == w) {
            kind = heads[i]
            shown = w
        } else if (substr(name, 1, length(w) + 1) == w ".") {
            kind = heads[i]
            shown = substr(name, length(w) + 2)
            if (shown == "") shown = w
        }
    }
}

function add(name, size, path) {
    classify(name)
    if (kind == "" || !counted(path)) return
    total[kind] += size
    n = ++count[kind]
    sizes[kind, n] = size
    names[kind, n] = shown
    paths[kind, n] = length(path) > 24 ? substr(path, 25) : ""
}

{ sub(/\r$/, "") }

inlist && !/^ / {
    inlist = 0
    if (head == nheads) exit
}

!inlist && head < nheads && $0 ~ ("^\\." heads[head + 1] "([ \t]|$)") {
    head++
    inlist = 1
    next
}

inlist && /^ (\.|COMMON)/ {
    name = $1
    rest = $0
    sub(/^ [^ \t]+/, "", rest)
    if (rest ~ /^[ \t]*$/) {
        # The name stands alone; the rest is on the next line.
        if ((getline rest) <= 0) exit
        sub(/\r$/, "", rest)
    }
    sub(/^[ \t]+/, "", rest)
    split(rest, f, /[ \t]+/)
    size = hexvalue(f[2])
    sub(/^[^ \t]+[ \t]+[^ \t]+[ \t]+/, "", rest)
    add(name, size, rest)
}

function line(label, n) { printf "%s%8d\n", label, n }

function listing(k, letter,    i, j, m, order, t) {
    if (index(lists, letter)) {
        # Largest first; of equal sizes the later first.
        m = count[k]
        for (i = 1; i <= m; i++) order[i] = m + 1 - i
        for (i = 2; i <= m; i++)
            for (j = i; j > 1 && sizes[k, order[j]] > sizes[k, order[j - 1]]; j--) {
                t = order[j]; order[j] = order[j - 1]; order[j - 1] = t
            }
        for (i = 1; i <= m; i++)
            printf "%6d %35s %-35s\n", sizes[k, order[i]], names[k, order[i]], paths[k, order[i]]
    }
    print ""
}

END {
    print "QIRN Linker Map Analysis:"
    print ""
    line("Flash: ", total["text"] + total["rodata"])
    line("Ram:   ", total["data"] + total["bss"] + total["common"])
    print "-----"
    line("Text:  ", total["text"]); listing("text", "t")
    line("Rodata:", total["rodata"]); listing("rodata", "r")
    line("Data:  ", total["data"]); listing("data", "d")
    line("Bss:   ", total["bss"]); listing("bss", "b")
    line("Common:", total["common"]); listing("common", "c")
    print ""  # the line end that the program adds when it prints the report
}
