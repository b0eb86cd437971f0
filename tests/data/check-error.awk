# Checks a parse error that an expected output file holds against the map
# it was made from, without the program:
#
#   awk -v endsWithLF=1 -f tests/data/check-error.awk EXPECTED.out MAP
#
# (endsWithLF: 1 when the map's last byte is a line feed.) The expected
# output begins with "Left (line N, column C):", "unexpected FOUND" and
# "expecting ...". The map is read as the program reads it, with each
# CR LF pair as one line feed; lines are counted at line feeds and columns
# from 1, a tab going to the next column of the form 8k + 1 and every other
# byte, a carriage return too, taking one column. The check:
#   - when the expected items are one quoted literal of two characters or
#     more, the map holds at the position a proper beginning of it,
#     followed by FOUND (a literal is wanted, and reported, where it
#     begins);
#   - otherwise FOUND stands at the position itself.
# FOUND is a quoted character ("\n", "\r" and "\t" for the line ends and the
# tab) or "end of input". Prints "ok", or what differs and exits with 1; a
# found character that is not ASCII is not checked ("unchecked").

function fail(why) {
    print why
    failed = 1
    exit 1
}

# The form in which the program reports a character (or the end).
function item(c) {
    if (c == "") return "end of input"
    if (c == "\n") return "\"\\n\""
    if (c == "\r") return "\"\\r\""
    if (c == "\t") return "\"\\t\""
    if (c == "\"") return "\"\\\"\""
    if (c == "\\") return "\"\\\\\""
    return "\"" c "\""
}

NR == FNR {
    if (FNR == 1) {
        if ($0 !~ /^Left \(line [0-9]+, column [0-9]+\):$/) fail("no parse error in the expected output")
        split($0, w, /[ ,):]+/)
        line = w[3] + 0
        column = w[5] + 0
    } else if (FNR == 2) {
        if (substr($0, 1, 11) != "unexpected ") fail("no unexpected item")
        found = substr($0, 12)
    } else if (FNR == 3) {
        if (substr($0, 1, 10) != "expecting ") fail("no expected items")
        wanted = substr($0, 11)
    }
    next
}

{ text[FNR] = $0; lines = FNR }

END {
    if (failed) exit 1
    for (k = 1; k <= lines; k++)
        if (k < lines || endsWithLF) sub(/\r$/, "", text[k])
    # The map's text from the position on: the index of the position in
    # its line, or the line end or the end of input there.
    if (line == lines + 1 && column == 1 && (endsWithLF || lines == 0)) {
        rest = ""
    } else if (line >= 1 && line <= lines) {
        s = text[line]
        col = 1
        for (i = 1; i <= length(s) && col < column; i++) {
            if (substr(s, i, 1) == "\t") col += 8 - (col - 1) % 8
            else col++
        }
        if (col != column) fail("column " column " lies inside a tab of line " line)
        rest = substr(s, i)
        if (line < lines || endsWithLF) rest = rest "\n"
        for (k = line + 1; k <= lines && length(rest) < 200; k++) {
            rest = rest text[k]
            if (k < lines || endsWithLF) rest = rest "\n"
        }
    } else {
        fail("line " line " lies outside the map")
    }
    # A wanted literal: the part of it that the map holds is passed over.
    if (wanted ~ /^"[^"\\][^"\\]+"$/) {
        literal = substr(wanted, 2, length(wanted) - 2)
        for (j = 1; j < length(literal) && substr(rest, j, 1) == substr(literal, j, 1); j++) {}
        if (substr(rest, 1, j - 1) != substr(literal, 1, j - 1)) fail("the map does not hold the beginning of " wanted)
        if (j == length(literal) && substr(rest, j, 1) == substr(literal, j, 1)) fail("the map holds all of " wanted)
        rest = substr(rest, j)
    }
    c = substr(rest, 1, 1)
    if (c != "" && c > "~" ) {
        print "unchecked: a character that is not ASCII"
        exit 0
    }
    if (item(c) != found) fail("the map has " item(c) " where the expected output finds " found)
    print "ok"
}
