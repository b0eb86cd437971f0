#!/usr/bin/env python3
"""Writes a large, structurally real GNU ld map by multiplying the lines of a
real one: archive members, common symbols, discarded sections and the input
sections (with their symbol lines) of .text, .rodata, .data and .bss.

  gen-map.py SOURCE.map OUT.map --size 100M
  gen-map.py SOURCE.map OUT.map --size 1G --skip-heavy

--skip-heavy puts the bulk where the reader skips or never looks: archive
member lines and other output sections before .text, and debugging sections
after .bss; the sections that are kept stay few.

--project-heavy makes the bulk the input sections of the project's own
objects, with their symbol lines, in .text, .rodata, .data and .bss (seven
tenths of the size, each repetition with sizes of its own), and the rest
archive members, common symbols and discarded sections: more than half of
all lines are the project's input sections, which the report counts, sorts
and lists.

--other-heavy is the same map with the bulk's object paths moved out of
the project's directory (into vendor/): the input sections are as many,
but the report counts none of them.
"""
import argparse
import re
import sys

HEADERS = ('.text', '.rodata', '.data', '.bss')


def parse_size(s):
    m = re.fullmatch(r'(\d+)([KMG]?)', s)
    if not m:
        raise argparse.ArgumentTypeError('size like 10M or 1G')
    return int(m.group(1)) * {'': 1, 'K': 1 << 10, 'M': 1 << 20, 'G': 1 << 30}[m.group(2)]


def split(lines):
    """Finds the repeatable blocks; returns a list of (kind, lines) parts,
    where kind is 'fixed' or the name of a repeatable region."""
    parts = []
    i = 0
    n = len(lines)

    def take_until(pred, start):
        j = start
        while j < n and not pred(lines[j]):
            j += 1
        return j

    # line 1 and the empty line after it
    parts.append(('fixed', lines[0:2]))
    j = take_until(lambda l: l.strip() == '', 2)
    parts.append(('archive', lines[2:j]))
    k = take_until(lambda l: l.startswith('Common symbol'), j)
    parts.append(('fixed', lines[j:k + 1]))
    i = k + 1
    while i < n and lines[i].strip() == '':
        parts.append(('fixed', [lines[i]]))
        i += 1
    j = take_until(lambda l: l.strip() == '', i)
    parts.append(('common', lines[i:j]))
    k = take_until(lambda l: l.startswith('Discarded input sections'), j)
    parts.append(('fixed', lines[j:k + 2]))
    i = k + 2
    j = take_until(lambda l: not l.startswith(' '), i)
    parts.append(('discarded', lines[i:j]))
    i = j
    for name in HEADERS:
        k = take_until(lambda l, name=name: re.match(re.escape(name) + r'\s', l) is not None, i)
        parts.append(('before:' + name, lines[i:k]))
        i = k + 1
        while i < n and lines[i].startswith(' *('):
            i += 1
        parts.append(('fixed', lines[k:i]))
        j = take_until(lambda l: not l.startswith(' '), i)
        parts.append(('body', lines[i:j]))
        i = j
    parts.append(('tail', lines[i:]))
    return parts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('source')
    ap.add_argument('out')
    ap.add_argument('--size', type=parse_size, required=True)
    ap.add_argument('--skip-heavy', action='store_true')
    ap.add_argument('--project-heavy', action='store_true')
    ap.add_argument('--other-heavy', action='store_true')
    a = ap.parse_args()
    with open(a.source, newline='') as f:
        lines = f.read().split('\n')
    if lines[-1] == '':
        lines.pop()
    lines = [l + '\n' for l in lines]
    parts = split(lines)
    if a.project_heavy or a.other_heavy:
        return write_project_heavy(parts, a)

    debug_filler = ''.join(
        ' .debug_info    0x%08x      0x%x src/targets/uc3/bsp/qirn/module%d.o\n'
        % (i * 64, 64, i) for i in range(1000))
    other_sections = ''.join(
        '.other%d         0x%08x       0x40\n *(.other%d)\n'
        ' .other%d        0x%08x       0x40 vendor/lib%d.o\n\n'
        % (i, i * 64, i, i, i * 64, i) for i in range(200))

    # For each part: the text written once, and the text written k times.
    plan = []
    for kind, p in parts:
        text = ''.join(p)
        if a.skip_heavy and kind == 'before:.text':
            plan.append((text, other_sections))
        elif a.skip_heavy and kind == 'tail':
            plan.append((text, debug_filler))
        elif a.skip_heavy and kind == 'archive':
            plan.append(('', text * 40))
        elif kind == 'archive' or (not a.skip_heavy and kind in ('common', 'discarded', 'body')):
            plan.append(('', text))
        else:
            plan.append((text, ''))
    fixed = sum(len(once) for once, _ in plan)
    unit = sum(len(rep) for _, rep in plan)
    k = max(1, (a.size - fixed) // max(1, unit))
    with open(a.out, 'w', newline='') as out:
        for once, rep in plan:
            out.write(once)
            if rep:
                for _ in range(k):
                    out.write(rep)


PROJECT = 'src/targets/uc3/bsp/qirn/'
ELSEWHERE = 'vendor/uc3/hal/qirn/'
SECTION = re.compile(r'^(\s+0x[0-9a-f]+\s+)0x([0-9a-f]+)( %s.*\n)$' % re.escape(PROJECT))


def project_entries(body):
    """The input sections of the project's objects in a body, each with
    the lines after it up to the next section, as lists of lines."""
    entries, cur = [], None
    for line in body:
        if line.startswith(' .') or line.startswith(' COMMON'):
            cur = [line]
            entries.append(cur)
        elif cur is not None:
            cur.append(line)
    return [e for e in entries if any(PROJECT in l for l in e[:2])]


def write_project_heavy(parts, a):
    """Seven tenths of the size go to the project's input sections with
    their symbol lines, each repetition with sizes of its own; the rest to
    archive members, common symbols and discarded sections, as in the
    default map. Of the lines, the project's input sections are more than
    half."""
    repeated = ('archive', 'common', 'discarded')
    units = []  # the project's entries of each body
    once = []   # per part: its text, None for a body or a repeated part
    rep = ''    # the text of the repeated parts
    for kind, p in parts:
        if kind == 'body':
            units.append(project_entries(p))
            once.append(None)
        elif kind in repeated:
            once.append(None)
            rep += ''.join(p)
        else:
            once.append(''.join(p))
    unit = sum(len(''.join(''.join(e) for e in es)) for es in units)
    fixed = sum(len(t) for t in once if t)
    k = max(1, (a.size - fixed) * 7 // 10 // max(1, unit))
    k_rep = max(1, (a.size - fixed) * 3 // 10 // max(1, len(rep)))
    with open(a.out, 'w', newline='') as out:
        b = 0
        for (kind, p), text in zip(parts, once):
            if kind in repeated:
                for _ in range(k_rep):
                    out.write(''.join(p))
                continue
            if text is not None:
                out.write(text)
                continue
            # Each line once: a section line of the project as the text
            # before and after its size, and the size; any other as it is.
            lines = []
            for e in units[b]:
                for line in e:
                    m = SECTION.match(line)
                    rest = m.group(3) if m else line
                    if a.other_heavy:
                        rest = rest.replace(PROJECT, ELSEWHERE)
                    lines.append((m.group(1), int(m.group(2), 16), rest) if m else (None, 0, rest))
            b += 1
            for r in range(k):
                grow = (r * 7919) % 65536
                out.write(''.join(rest if head is None else '%s0x%x%s' % (head, size + grow, rest)
                                  for head, size, rest in lines))


if __name__ == '__main__':
    sys.exit(main())
