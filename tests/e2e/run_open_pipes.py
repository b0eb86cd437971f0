#!/usr/bin/env python3
"""Runs the binary on a map that arrives through a pipe or a FIFO whose
writer stays open after the whole map: the run ends with the report,
since the reader reads no further than the piece that holds the end of
its grammar. A run that waits is stopped after a generous timeout and
counts as a failure."""
import argparse
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAP = os.path.join(ROOT, 'tests', 'data', 'firmware-o0.map')
EXPECTED = os.path.join(ROOT, 'tests', 'e2e', 'expected', 'o0-all.out')
TIMEOUT = 60


def finish(p, out, writer):
    """Waits for the run with the writer still open; then closes it."""
    try:
        status = p.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        status = 'still running after %d s' % TIMEOUT
    writer.close()
    out.seek(0)
    return status, out.read()


def through_stdin(binary, data):
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen([binary, '-a', '/dev/stdin'], stdin=subprocess.PIPE, stdout=out)
        p.stdin.write(data)
        p.stdin.flush()
        return finish(p, out, p.stdin)


def through_fifo(binary, data, tmp):
    fifo = os.path.join(tmp, 'map.fifo')
    os.mkfifo(fifo)
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen([binary, '-a', fifo], stdin=subprocess.DEVNULL, stdout=out)
        writer = open(fifo, 'wb')  # waits for the program to open it
        writer.write(data)
        writer.flush()
        return finish(p, out, writer)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--binary', required=True)
    a = ap.parse_args()
    with open(MAP, 'rb') as f:
        data = f.read()
    with open(EXPECTED, 'rb') as f:
        expected = f.read()
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, run in (('pipe on standard input', lambda: through_stdin(a.binary, data)),
                          ('FIFO', lambda: through_fifo(a.binary, data, tmp))):
            status, out = run()
            ok = status == 0 and out == expected
            print('%s: %s' % (name, 'report' if ok else 'status %s' % status))
            if not ok:
                print(out.decode('utf-8', 'replace')[:2000])
                failed += 1
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
