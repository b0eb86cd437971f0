#!/usr/bin/env python3
"""Runs the binary on texts that arrive through a pipe or a FIFO whose
writer stays open after the whole text:

- a whole map: the run ends with the report, since the reader reads no
  further than the piece that holds the end of its grammar;
- texts whose last bytes cannot be decoded whatever would follow them, at a
  place the reader reaches: the run ends with the decoding failure, since
  only bytes that later ones may complete are held back to wait for more.

The runs go side by side; a run that still waits after a generous timeout
is stopped and counts as a failure."""
import argparse
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAP = os.path.join(ROOT, 'tests', 'data', 'firmware-o0.map')
EXPECTED = os.path.join(ROOT, 'tests', 'e2e', 'expected', 'o0-all.out')
TIMEOUT = 60

# Where the reader stops on the map: the first character of the line after
# the .bss input sections.
STOP = b'SIZEOF (.bss))\n'

# Last bytes that no later byte makes a character of: bytes that begin
# none, prefixes of an overlong form, a surrogate or a value past U+10FFFF,
# and a CR before such bytes (whether it is half of a CR LF pair cannot be
# told).
UNDECODABLE = [b'\xff', b'\xc0', b'\xc1', b'\xf5', b'\x80', b'\xe0\x80', b'\xed\xa0', b'\xf0\x80', b'\xf4\x90',
               b'\r\xff', b'\r\xe0\x80']


class Run:
    """One run of the program with a writer that stays open."""

    def __init__(self, binary, data, fifo):
        self.out = tempfile.TemporaryFile()
        self.err = tempfile.TemporaryFile()
        if fifo:
            self.path = fifo
            self.p = subprocess.Popen([binary, '-a', fifo], stdin=subprocess.DEVNULL, stdout=self.out,
                                      stderr=self.err)
            self.writer = open(fifo, 'wb')  # waits for the program to open it
        else:
            self.path = '/dev/stdin'
            self.p = subprocess.Popen([binary, '-a', self.path], stdin=subprocess.PIPE, stdout=self.out,
                                      stderr=self.err)
            self.writer = self.p.stdin
        self.writer.write(data)
        self.writer.flush()

    def finish(self, deadline):
        """Waits for the run with the writer still open; then closes it."""
        try:
            status = self.p.wait(timeout=max(0.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()
            status = 'still running after %d s' % TIMEOUT
        try:
            self.writer.close()
        except BrokenPipeError:  # the program is gone and left bytes unread
            pass
        self.out.seek(0)
        self.err.seek(0)
        return status, self.out.read(), self.err.read()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--binary', required=True)
    a = ap.parse_args()
    with open(MAP, 'rb') as f:
        data = f.read()
    with open(EXPECTED, 'rb') as f:
        report = f.read()
    prog = os.path.basename(a.binary)
    stop = data.index(STOP) + len(STOP)
    texts = [('map', data, report)]
    for bad in UNDECODABLE:
        texts.append(('%r alone' % bad, bad, None))
        texts.append(('%r where the reader stops' % bad, data[:stop] + bad, None))
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        runs = []
        for i, (name, text, expected) in enumerate(texts):
            for fifo in (None, os.path.join(tmp, 'map%d.fifo' % i)):
                if fifo:
                    os.mkfifo(fifo)
                runs.append(('%s, %s' % (name, 'FIFO' if fifo else 'pipe on standard input'), expected,
                             Run(a.binary, text, fifo)))
        deadline = time.monotonic() + TIMEOUT
        for name, expected, run in runs:
            status, out, err = run.finish(deadline)
            if expected is not None:
                ok = status == 0 and out == expected
                got = 'report' if ok else 'status %s' % status
            else:
                wanted = ('%s: %s: hGetContents: invalid argument (invalid byte sequence)\n' %
                          (prog, run.path)).encode()
                ok = status == 1 and out == b'' and err == wanted
                got = 'decoding failure' if ok else 'status %s' % status
            print('%s: %s' % (name, got))
            if not ok:
                print(out.decode('utf-8', 'replace')[:2000])
                print(err.decode('utf-8', 'replace')[:2000])
                failed += 1
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
