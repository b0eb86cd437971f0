#!/usr/bin/env python3
"""Runs the binary on maps that each hold one run of many megabytes (a line,
a name, a number, a path) where the reader skips it, drops it, holds it for
an attempt that may be undone, or keeps it, and checks the report and the
peak resident memory against what that place may cost. Then, where the
binary can run under a limit of address space (not under a sanitizer, whose
shadow memory the limit would not hold), a kept path under a limit of half
its size: the run ends with the message that memory ran out."""
import argparse
import os
import resource
import subprocess
import sys
import tempfile

SMALL = ("Archive member included because of file (symbol)\n\n"
         "%(archive)s"
         "Allocating common symbols\n"
         "Common symbol       size              file\n\n"
         "%(common)s"
         "buf                 0x4               src/targets/uc3/bsp/qirn/a.o\n\n"
         "Discarded input sections\n"
         "%(afterDiscarded)s\n"
         " .text          0x00000000        0x0 src/targets/uc3/bsp/qirn/a.o\n"
         "%(discarded)s\n"
         "%(memory)s"
         "%(load)s"
         "LOAD src/targets/uc3/bsp/qirn/a.o\n\n"
         ".text           0x08000000       0x10\n"
         " .text          0x08000000       0x10 src/targets/uc3/bsp/qirn/a.o\n"
         "%(text)s\n"
         ".rodata         0x08000010       0x0\n\n"
         ".data           0x20000000       0x0\n\n"
         ".bss            0x20000000       0x4\n"
         " COMMON         0x20000000        0x4 src/targets/uc3/bsp/qirn/a.o\n\n")


MARK = '@LONG@'

# What a long run may cost, over the small map, by what the reader does with
# it: a dropped run nothing that grows with it; a run that a backtracking
# attempt may read again is held, in the bytes it came in; a kept text costs
# about its own size (the bound allows a quarter more with the C library's
# allocator, which grows a text by moving its pages, and three times as much
# with a sanitizer's, which copies it).
DROPPED, HELD, KEPT, KEPT_AND_HELD = 'dropped', 'held', 'kept', 'kept and held'


def allowance(cost, size, allocator):
    slack = 16 << 20
    kept = size * (12 if allocator == 'sanitizer' else 5) // 4
    return slack + {DROPPED: 0, HELD: size, KEPT: kept, KEPT_AND_HELD: size + kept}[cost]


# Each place: the part of the map it is in, that part with the run of
# letters (or digits) as MARK, what the reader does with it, and the text
# total of the report.
PLACES = [
    # A line that no search looks into.
    ('skipped line', 'archive', 'lib/x.a(' + MARK + ')\n\n', DROPPED, 16),
    # A line between the discarded list and LOAD.
    ('searched line', 'memory', 'Memory ' + MARK + '\n\n', DROPPED, 16),
    # The line after the heading of the discarded sections.
    ('line after the discarded heading', 'afterDiscarded', MARK, DROPPED, 16),
    # A common symbol's name, size and file: the program keeps no symbols.
    ('common symbol name', 'common', 'x' + MARK + ' 0x4 a.o\n', DROPPED, 16),
    ('common symbol size', 'common', 'x 0x' + MARK + ' a.o\n', DROPPED, 16),
    ('common symbol file', 'common', 'x 0x4 ' + MARK + '\n', DROPPED, 16),
    # A discarded section's object path, size and name: the program keeps
    # no discarded sections. A name after a kind word is read by an attempt
    # that may be undone.
    ('discarded object path', 'discarded', ' .comment       0x00000000       0x27 ' + MARK + '\n', DROPPED, 16),
    ('discarded size', 'discarded', ' .comment       0x00000000       0x' + MARK + ' a.o\n', DROPPED, 16),
    ('discarded name', 'discarded', ' .comment.' + MARK + ' 0x0 0x27 a.o\n', DROPPED, 16),
    ('discarded name of a kind', 'discarded', ' .text.' + MARK + ' 0x0 0x27 a.o\n', HELD, 16),
    # The LOAD lines are read by a search whose attempts may be undone.
    ('LOAD line', 'load', 'LOAD ' + MARK + '\n', HELD, 16),
    # An address line after a counted section, read by an attempt.
    ('address line', 'text', '                0x08000010   ' + MARK + '\n', HELD, 16),
    # A counted section's object path and name.
    ('kept object path', 'text', ' .text.x        0x08000010        0x8 src/targets/uc3/bsp/qirn/' + MARK + '.o\n',
     KEPT, 24),
    ('kept name', 'text', ' .text.' + MARK + ' 0x08000010 0x8 src/targets/uc3/bsp/qirn/b.o\n', KEPT_AND_HELD, 24),
]

PARTS = ('archive', 'common', 'afterDiscarded', 'discarded', 'memory', 'load', 'text')


def build_map(path, place, size):
    """Writes the map with a run of `size` characters in the given place,
    written in pieces: the test's own memory is that of the program as
    long as it has not started it (a forked child counts it until exec)."""
    parts = dict.fromkeys(PARTS, '')
    run_char = 'x'
    if place is not None:
        _, part, text, _, _ = place
        parts[part] = text
        # Digits where the run stands for a number.
        if '0x' + MARK in text:
            run_char = '1'
    head, _, tail = (SMALL % parts).partition(MARK)
    chunk = run_char * (1 << 20)
    with open(path, 'w', encoding='utf-8', newline='') as f:
        f.write(head)
        for _ in range(size >> 20):
            f.write(chunk)
        f.write(tail)


def run(binary, path):
    """The output and the peak resident memory (KiB) of one run."""
    env = dict(os.environ)
    # The sanitizer's quarantine would hold on to what the program frees.
    env['ASAN_OPTIONS'] = env.get('ASAN_OPTIONS', '') + ':quarantine_size_mb=0'
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen([binary, '-t', path], stdout=out, stderr=subprocess.STDOUT, env=env)
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        return p.returncode, out.read().decode('utf-8', 'replace'), usage.ru_maxrss


def run_limited(binary, path, limit):
    """Status, standard output and standard error of one run whose address
    space is limited to `limit` bytes."""
    def limit_address_space():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    p = subprocess.run([binary, '-t', path], capture_output=True, preexec_fn=limit_address_space,
                       timeout=300)
    return p.returncode, p.stdout.decode('utf-8', 'replace'), p.stderr.decode('utf-8', 'replace')


def check_out_of_memory(binary, small, kept, limit):
    """The small map gives its report under the limit, and the kept line,
    which the limit cannot hold, gives the message alone; the number of
    failures."""
    status, out, err = run_limited(binary, small, limit)
    if status != 0 or 'Text:        16\n' not in out:
        print('the small map gives no report under a limit of %d MiB: status %d' % (limit >> 20, status))
        print(out[:500] + err[:500])
        return 1
    status, out, err = run_limited(binary, kept, limit)
    name = os.path.basename(binary)
    print('kept path under a limit of %d MiB: status %d, %r' % (limit >> 20, status, err[:200]))
    if status != 1 or out != '' or err != name + ': out of memory\n':
        print('  standard output:', out[:500])
        return 1
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--binary', required=True)
    ap.add_argument('--mib', type=int, default=64)
    ap.add_argument('--allocator', choices=('libc', 'sanitizer'), required=True,
                    help="the binary's allocator: the C library's, or a sanitizer's")
    a = ap.parse_args()
    size = a.mib << 20
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        small = os.path.join(tmp, 'small.map')
        build_map(small, None, 0)
        status, out, base = run(a.binary, small)
        if status != 0 or 'Text:        16\n' not in out:
            print('the small map gives no report:', out[:2000])
            return 1
        path = os.path.join(tmp, 'long.map')
        for place in PLACES:
            name, _, _, cost, text = place
            build_map(path, place, size)
            status, out, peak = run(a.binary, path)
            want = 'Text:        %d\n' % text
            ok = status == 0 and want in out
            grew = peak - base
            allowed = allowance(cost, size, a.allocator) >> 10
            print('%-34s %d MiB, %-13s peak %7d KiB, %7d KiB over the small map (at most %d)'
                  % (name, a.mib, cost + ':', peak, grew, allowed))
            if not ok:
                print('  no report:', out[:500])
            if not ok or grew > allowed:
                failed += 1
            if name == 'kept object path' and a.allocator == 'libc':
                failed += check_out_of_memory(a.binary, small, path, size // 2)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
