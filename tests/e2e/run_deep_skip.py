#!/usr/bin/env python3
"""Runs the binary on a map with a few million lines that the reader skips
(fast ones, and ones that make every search attempt and fail), under a small
stack limit, and checks that the report comes out: the searches loop and do
not recurse per skipped line."""
import argparse
import os
import subprocess
import sys
import tempfile

HEAD = ("Archive member included because of file (symbol)\n\n"
        "Allocating common symbols\n"
        "Common symbol       size              file\n\n"
        "buf                 0x4               src/targets/uc3/bsp/qirn/a.o\n\n"
        "Discarded input sections\n\n"
        " .text          0x00000000        0x0 src/targets/uc3/bsp/qirn/a.o\n\n")


def build_map(path, n):
    with open(path, 'w', encoding='utf-8', newline='') as f:
        f.write(HEAD)
        f.write('lib/libx.a(m.o)    src/main.o (sym)\n' * n)       # skipped quickly
        f.write('LOAD src/targets/uc3/bsp/qirn/a.o\n')
        f.write('LIB é\n' * (n // 4))                              # attempts that fail after consuming
        f.write('LOAD src/targets/uc3/bsp/qirn/b.o\n\n')
        f.write('.text.other   0x0 0x0\n' * (n // 4))              # header attempts that fail
        f.write(' .x 0x1\n' * (n // 4))
        f.write('.text           0x08000000       0x10\n'
                ' .text          0x08000000       0x10 src/targets/uc3/bsp/qirn/a.o\n\n'
                '.rodata         0x08000010       0x0\n\n'
                '.data           0x20000000       0x0\n\n'
                '.bss            0x20000000       0x4\n'
                ' COMMON         0x20000000        0x4 src/targets/uc3/bsp/qirn/a.o\n\n')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--binary', required=True)
    ap.add_argument('--lines', type=int, default=3000000)
    ap.add_argument('--stack-kb', type=int, default=256)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'deep.map')
        build_map(path, a.lines)
        cmd = 'ulimit -s %d && exec "$0" "$1"' % a.stack_kb
        p = subprocess.run(['bash', '-c', cmd, a.binary, path], capture_output=True, timeout=600)
    out = p.stdout.decode('utf-8', 'replace')
    ok = (p.returncode == 0 and p.stderr == b'' and out.startswith('QIRN Linker Map Analysis:\n')
          and 'Text:        16\n' in out and 'Common:       4\n' in out)
    if not ok:
        print('status', p.returncode)
        print(out[:2000])
        print(p.stderr.decode('utf-8', 'replace')[:2000])
        return 1
    print('report read past %d skipped lines under a %d KiB stack' % (a.lines * 7 // 4, a.stack_kb))
    return 0


if __name__ == '__main__':
    sys.exit(main())
