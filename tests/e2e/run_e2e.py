#!/usr/bin/env python3
"""Runs the quorvel binary on the cases of cases.txt and compares standard
output, standard error and the exit status, byte for byte, with the files
under expected/.

Each case runs in a fresh temporary directory that holds only the files its
setup creates. The binary is invoked through a link whose last component is
the program name (default "quorvel"), so messages read "quorvel: ...".

A case may name another case in a fourth field ("= OTHER"): it is then
compared with OTHER's expected files and has none of its own, so two runs
that must give the same result are checked against each other on every run.

Standard output is captured, unless a "stdout:" setup step gives the program
another one that it cannot write (then nothing is captured):
  full                 /dev/full, where every write fails for want of room
  closed               no standard output at all (descriptor 1 closed)
  broken-pipe          a pipe whose reader is gone, SIGPIPE ignored
  broken-pipe-default  the same with SIGPIPE at its default

A case whose setup holds "command-line:bytes" passes arguments that are not
UTF-8; with --utf16-command-line (Windows, where the command line is UTF-16
and cannot hold such bytes) it is skipped.
"""

import argparse
import difflib
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent


class Case:
    def __init__(self, name, args, setup, same_as, lineno):
        self.name = name
        self.args = args
        self.setup = setup
        self.same_as = same_as
        self.lineno = lineno

    @property
    def expected_name(self):
        return self.same_as or self.name


def load_cases(path):
    cases = []
    seen = set()
    for lineno, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        fields = [f.strip() for f in raw.split("|")]
        if len(fields) == 3:
            fields.append("")
        same_as = fields[3]
        if len(fields) != 4 or not fields[0] or (same_as and not same_as.startswith("=")):
            sys.exit(f"{path}:{lineno}: expected 'name | arguments | setup [| = other]'")
        name, args, setup = fields[:3]
        same_as = same_as[1:].strip()
        if name in seen:
            sys.exit(f"{path}:{lineno}: duplicate case {name!r}")
        if same_as and same_as not in seen:
            # An earlier case, so that --bless has written its files first.
            sys.exit(f"{path}:{lineno}: {same_as!r} is no earlier case")
        seen.add(name)
        cases.append(Case(name, shlex.split(args), shlex.split(setup), same_as, lineno))
    return cases


def unescape(text):
    """Bytes from a setup text written with Python escapes (\\x20 for a
    space, \\xff for a raw byte, \\n, \\r, \\t, \\\\)."""
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def native(text):
    """An argument or file name written with the escapes of unescape: the
    text whose bytes the system sees are exactly those bytes."""
    return os.fsdecode(unescape(text))


STDOUT_MODES = ("full", "closed", "broken-pipe", "broken-pipe-default")


def run_setup(case, cwd):
    """Creates the case's files; returns its stdout mode (None: captured)."""
    stdout = None
    for step in case.setup:
        kind, _, rest = step.partition(":")
        if step == "command-line:bytes":
            pass
        elif kind == "stdout":
            if rest not in STDOUT_MODES:
                sys.exit(f"case {case.name}: stdout needs one of {', '.join(STDOUT_MODES)}, "
                         f"got {step!r}")
            stdout = rest
        elif kind == "dir":
            (cwd / native(rest)).mkdir(parents=True)
        elif kind == "empty":
            (cwd / native(rest)).write_bytes(b"")
        elif kind in ("copy", "crlf", "concat"):
            src, sep, dst = rest.partition(":")
            if not sep:
                sys.exit(f"case {case.name}: {kind} needs SRC:NAME, got {step!r}")
            data = (ROOT / src).read_bytes()
            if kind == "crlf":
                if b"\r" in data:
                    sys.exit(f"case {case.name}: {src} already holds CR")
                data = data.replace(b"\n", b"\r\n")
            with open(cwd / native(dst), "ab" if kind == "concat" else "wb") as f:
                f.write(data)
        elif kind in ("write", "append"):
            name, sep, text = rest.partition(":")
            if not sep:
                sys.exit(f"case {case.name}: {kind} needs NAME:TEXT, got {step!r}")
            with open(cwd / native(name), "wb" if kind == "write" else "ab") as f:
                f.write(unescape(text))
        elif kind == "replace":
            parts = rest.split(":")
            if len(parts) != 3 or not parts[1]:
                sys.exit(f"case {case.name}: replace needs NAME:OLD:NEW, got {step!r}")
            name, old, new = parts[0], unescape(parts[1]), unescape(parts[2])
            path = cwd / native(name)
            data = path.read_bytes()
            if data.count(old) != 1:
                sys.exit(f"case {case.name}: {old!r} occurs {data.count(old)} times in {name}")
            path.write_bytes(data.replace(old, new))
        else:
            sys.exit(f"case {case.name}: unknown setup step {step!r}")
    return stdout


def run_program(command, cwd, stdout, timeout):
    """Runs the program with standard output as the stdout mode says; gives
    the exit status, standard output (empty unless captured) and standard
    error."""
    options = {}
    opened = None
    if stdout is None:
        options["stdout"] = subprocess.PIPE
    elif stdout == "full":
        opened = open("/dev/full", "wb")
        options["stdout"] = opened
    elif stdout == "closed":
        options["stdout"] = subprocess.DEVNULL
        options["preexec_fn"] = lambda: os.close(1)
    else:
        reader, writer = os.pipe()
        os.close(reader)
        opened = os.fdopen(writer, "wb")
        options["stdout"] = opened
        # Python ignores SIGPIPE; the program inherits that unless the
        # signals are restored to their defaults.
        options["restore_signals"] = stdout == "broken-pipe-default"
        assert signal.getsignal(signal.SIGPIPE) == signal.SIG_IGN
    try:
        proc = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=timeout, **options)
    finally:
        if opened:
            opened.close()
    return proc.returncode, proc.stdout or b"", proc.stderr


def link_binary(binary, bindir, exe_name):
    link = bindir / exe_name
    try:
        link.symlink_to(binary)
    except OSError:
        shutil.copy2(binary, link)
    return link


def show_diff(label, expected, actual):
    # Lines shown in Python's literal form, so that CR, trailing blanks and
    # undecodable bytes are visible.
    def lines(data):
        return [repr(l)[1:-1] + "\n" for l in data.splitlines(keepends=True)]
    sys.stdout.writelines(difflib.unified_diff(lines(expected), lines(actual),
                                               f"expected {label}", f"actual {label}"))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--binary", required=True, help="the quorvel binary to run")
    ap.add_argument("--cases", default=str(HERE / "cases.txt"))
    ap.add_argument("--expected", default=str(HERE / "expected"))
    ap.add_argument("--platform-expected", default="",
                    help="directory of expected files that, where present, take "
                         "the place of those in --expected on this platform")
    ap.add_argument("--bless", action="store_true",
                    help="write the actual results as the expected files")
    ap.add_argument("--wrapper", default="",
                    help='command to run the binary through, e.g. "wine"')
    ap.add_argument("--crlf-stdout", action="store_true",
                    help="standard output ends its lines with CR LF")
    ap.add_argument("--exe-name", default="quorvel",
                    help="last component of the path the binary is invoked by")
    ap.add_argument("--utf16-command-line", action="store_true",
                    help="the program takes its arguments as UTF-16: skip the cases "
                         "that pass bytes that are not UTF-8")
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("names", nargs="*", help="run only these cases")
    opts = ap.parse_args()

    binary = Path(opts.binary).resolve()
    if not binary.is_file():
        sys.exit(f"no binary at {binary}")
    cases = load_cases(Path(opts.cases))
    if opts.names:
        unknown = set(opts.names) - {c.name for c in cases}
        if unknown:
            sys.exit(f"unknown cases: {', '.join(sorted(unknown))}")
        cases = [c for c in cases if c.name in opts.names]
    expected_dir = Path(opts.expected)
    platform_dir = Path(opts.platform_expected) if opts.platform_expected else None
    wrapper = shlex.split(opts.wrapper)

    failed = []
    skipped = 0
    with tempfile.TemporaryDirectory(prefix="quorvel-e2e-") as tmp:
        tmp = Path(tmp)
        bindir = tmp / "bin"
        bindir.mkdir()
        exe = link_binary(binary, bindir, opts.exe_name)
        for case in cases:
            if opts.utf16_command_line and "command-line:bytes" in case.setup:
                print(f"skip {case.name}: arguments that are not UTF-8")
                skipped += 1
                continue
            cwd = tmp / "cases" / case.name
            cwd.mkdir(parents=True)
            stdout = run_setup(case, cwd)
            try:
                returncode, out, err = run_program(
                    wrapper + [str(exe)] + [native(a) for a in case.args], cwd, stdout,
                    opts.timeout)
            except subprocess.TimeoutExpired:
                print(f"FAIL {case.name}: timed out after {opts.timeout}s")
                failed.append(case.name)
                continue
            status = f"{returncode}\n".encode()
            if opts.bless and not case.same_as:
                if opts.crlf_stdout:
                    out = out.replace(b"\r\n", b"\n")
                expected_dir.mkdir(parents=True, exist_ok=True)
                (expected_dir / f"{case.name}.out").write_bytes(out)
                (expected_dir / f"{case.name}.err").write_bytes(err)
                (expected_dir / f"{case.name}.status").write_bytes(status)
                print(f"blessed {case.name}")
                continue
            problems = []
            for suffix, actual, crlf in ((".out", out, opts.crlf_stdout),
                                         (".err", err, False),
                                         (".status", status, False)):
                path = expected_dir / f"{case.expected_name}{suffix}"
                if platform_dir and (platform_dir / path.name).exists():
                    path = platform_dir / path.name
                if not path.exists():
                    problems.append((suffix, None, actual))
                    continue
                want = path.read_bytes()
                if crlf:
                    want = want.replace(b"\n", b"\r\n")
                if want != actual:
                    problems.append((suffix, want, actual))
            if problems:
                failed.append(case.name)
                argv = shlex.join(case.args)
                print(f"FAIL {case.name} (line {case.lineno}: quorvel {argv})")
                for suffix, want, actual in problems:
                    if want is None:
                        print(f"  missing expected file {case.expected_name}{suffix}")
                    else:
                        show_diff(suffix, want, actual)
            else:
                print(f"ok   {case.name}")

    if failed:
        print(f"{len(failed)} of {len(cases)} cases failed: {' '.join(failed)}")
        return 1
    ran = len(cases) - skipped
    print(f"all {ran} cases passed" + (f", {skipped} skipped" if skipped else "")
          if not opts.bless else "done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
