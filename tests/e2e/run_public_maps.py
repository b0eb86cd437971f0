#!/usr/bin/env python3
"""Runs the quorvel binary with -a on every real-world map of the shared map
folder (maps/public/ and maps/public-line1/ beside the repository) and checks
each run: exit status 0, empty standard error, standard output that begins
with a report or a parse error, and standard output equal, byte for byte, to
public-expected/<folder>/<map>.out.

Without the map folder the test is skipped (exit status 77).
"""

import argparse
import concurrent.futures
import difflib
import os
import shlex
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
FOLDERS = ("public", "public-line1")
STARTS = (b"Left (line ", b"QIRN Linker Map Analysis:")
SKIP = 77


def run_one(cmd, timeout):
    try:
        proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    return proc


def show_diff(expected, actual):
    def lines(data):
        return [repr(l)[1:-1] + "\n" for l in data.splitlines(keepends=True)]
    sys.stdout.writelines(difflib.unified_diff(lines(expected), lines(actual),
                                               "expected", "actual", n=2))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--binary", required=True, help="the quorvel binary to run")
    ap.add_argument("--maps", default=str(ROOT.parent / "shared" / "maps"),
                    help="the folder that holds public/ and public-line1/")
    ap.add_argument("--expected", default=str(HERE / "public-expected"))
    ap.add_argument("--bless", action="store_true",
                    help="write the actual outputs as the expected files")
    ap.add_argument("--wrapper", default="",
                    help='command to run the binary through, e.g. "wine"')
    ap.add_argument("--crlf-stdout", action="store_true",
                    help="standard output ends its lines with CR LF")
    ap.add_argument("--timeout", type=float, default=60, help="seconds per map")
    opts = ap.parse_args()

    binary = Path(opts.binary).resolve()
    if not binary.is_file():
        sys.exit(f"no binary at {binary}")
    maps_dir = Path(opts.maps)
    if not all((maps_dir / f).is_dir() for f in FOLDERS):
        print(f"SKIPPED: no shared map folder at {maps_dir} "
              f"(needs {' and '.join(f + '/' for f in FOLDERS)})")
        return SKIP
    expected_dir = Path(opts.expected)
    wrapper = shlex.split(opts.wrapper)

    maps = [(f, p) for f in FOLDERS for p in sorted((maps_dir / f).glob("*.map"))]
    if not maps:
        sys.exit(f"no .map files under {maps_dir}")

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        futures = [pool.submit(run_one, wrapper + [str(binary), "-a", str(p)], opts.timeout)
                   for _, p in maps]
        results = [f.result() for f in futures]

    failed = []
    wanted = set()
    for (folder, path), proc in zip(maps, results):
        name = f"{folder}/{path.name}"
        exp = expected_dir / folder / (path.stem + ".out")
        wanted.add(exp)
        if proc is None:
            print(f"FAIL {name}: timed out after {opts.timeout}s")
            failed.append(name)
            continue
        out = proc.stdout
        if opts.crlf_stdout:
            out = out.replace(b"\r\n", b"\n")
        problems = []
        if proc.returncode != 0:
            problems.append(f"exit status {proc.returncode}")
        if proc.stderr:
            problems.append(f"standard error: {proc.stderr[:300]!r}")
        if not out.startswith(STARTS):
            problems.append(f"standard output begins with {out[:60]!r}")
        if opts.bless:
            exp.parent.mkdir(parents=True, exist_ok=True)
            exp.write_bytes(out)
        elif not exp.exists():
            problems.append(f"missing expected file {exp.relative_to(expected_dir)}")
        elif exp.read_bytes() != out:
            problems.append("standard output differs")
        if problems:
            failed.append(name)
            print(f"FAIL {name}: {'; '.join(problems)}")
            if "standard output differs" in problems:
                show_diff(exp.read_bytes(), out)
        else:
            first = out.split(b"\n", 1)[0].decode("utf-8", "replace")
            print(f"{'blessed' if opts.bless else 'ok  '} {name}: {first}")

    stale = sorted(p for p in expected_dir.glob("*/*.out") if p not in wanted)
    for p in stale:
        if opts.bless:
            p.unlink()
            print(f"removed {p.relative_to(expected_dir)}: no such map")
        else:
            failed.append(str(p))
            print(f"FAIL {p.relative_to(expected_dir)}: no such map")

    if failed:
        print(f"{len(failed)} of {len(maps)} maps failed")
        return 1
    print(f"all {len(maps)} maps passed" if not opts.bless else "done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
