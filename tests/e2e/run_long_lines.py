#!/usr/bin/env python3
"""Runs the binary on maps that each hold one line of many megabytes where
the reader skips it, drops it or keeps it, and checks the report and the
peak resident memory: a skipped or dropped line costs nothing that stays,
and a kept one about its own size (the bound allows a quarter more with the
C library's allocator, which grows a text by moving its pages, and three
times as much with a sanitizer's, which copies it). Then, where the binary
can run under a limit of address space (not under a sanitizer, whose shadow
memory the limit would not hold), the kept line under a limit of half its
size: the run ends with the message that memory ran out."""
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
         "buf                 0x4               src/targets/uc3/bsp/qirn/a.o\n\n"
         "Discarded input sections\n\n"
         " .text          0x00000000        0x0 src/targets/uc3/bsp/qirn/a.o\n"
         "%(discarded)s\n"
         "%(memory)s"
         "LOAD src/targets/uc3/bsp/qirn/a.o\n\n"
         ".text           0x08000000       0x10\n"
         " .text          0x08000000       0x10 src/targets/uc3/bsp/qirn/a.o\n"
         "%(text)s\n"
         ".rodata         0x08000010       0x0\n\n"
         ".data           0x20000000       0x0\n\n"
         ".bss            0x20000000       0x4\n"
         " COMMON         0x20000000        0x4 src/targets/uc3/bsp/qirn/a.o\n\n")


MARK = '@LONG@'


def build_map(path, place, size):
    """Writes the map with a run of `size` letters in the given place,
    written in pieces: the test's own memory is that of the program as
    long as it has not started it (a forked child counts it until exec)."""
    parts = {'archive': '', 'discarded': '', 'memory': '', 'text': ''}
    if place == 'skipped':      # a line that no search looks into
        parts['archive'] = 'lib/x.a(' + MARK + ')\n\n'
    elif place == 'searched':   # a line between the discarded list and LOAD
        parts['memory'] = 'Memory ' + MARK + '\n\n'
    elif place == 'dropped':    # the object path of a discarded section
        parts['discarded'] = ' .comment       0x00000000       0x27 ' + MARK + '\n'
    elif place == 'kept':       # the object path of a counted section
        parts['text'] = ' .text.x        0x08000010        0x8 src/targets/uc3/bsp/qirn/' + MARK + '.o\n'
    head, _, tail = (SMALL % parts).partition(MARK)
    chunk = 'x' * (1 << 20)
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
    print('kept line under a limit of %d MiB: status %d, %r' % (limit >> 20, status, err[:200]))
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
    kept_allowed = (size >> 10) * (12 if a.allocator == 'sanitizer' else 5) // 4 + (16 << 10)
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        small = os.path.join(tmp, 'small.map')
        build_map(small, None, 0)
        status, out, base = run(a.binary, small)
        if status != 0 or 'Text:        16\n' not in out:
            print('the small map gives no report:', out[:2000])
            return 1
        path = os.path.join(tmp, 'long.map')
        for place, allowed in (('skipped', 16 << 10), ('searched', 16 << 10),
                               ('dropped', 16 << 10), ('kept', kept_allowed)):
            build_map(path, place, size)
            status, out, peak = run(a.binary, path)
            want = 'Text:        24\n' if place == 'kept' else 'Text:        16\n'
            ok = status == 0 and want in out
            grew = peak - base
            print('%-8s %d MiB line: peak %d KiB, %d KiB over the small map (at most %d)'
                  % (place, a.mib, peak, grew, allowed))
            if not ok:
                print('  no report:', out[:500])
            if not ok or grew > allowed:
                failed += 1
        if a.allocator == 'libc':  # the map at `path` holds the kept line
            failed += check_out_of_memory(a.binary, small, path, size // 2)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
