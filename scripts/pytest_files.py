#!/usr/bin/env python3
"""Runs the Python tests one file per pytest process, several processes at a time.

Usage: pytest_files.py [--jobs N] [test files or folders ...]

Each file runs in its own interpreter, so the files share no state and a crash takes one file
down, not the run. Files start longest first (by the previous run's times, else by size) so the
last ones to finish are short. A failing file's report is printed whole; the run fails if any
file fails. Times are kept in the build folder ($KSN_BUILD_DIR, else ./build) for the next run.
"""

import concurrent.futures
import json
import os
import pathlib
import subprocess
import sys
import time


def _files(arguments):
    found = []
    for argument in arguments:
        path = pathlib.Path(argument)
        found.extend(sorted(path.glob("test_*.py")) if path.is_dir() else [path])
    return found


def _times_path():
    build = pathlib.Path(os.environ.get("KSN_BUILD_DIR", "build"))
    return build / "pytest_file_times.json"


def _run(path):
    started = time.monotonic()
    done = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(path)],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return path, done.returncode, done.stdout, time.monotonic() - started


def main(argv):
    jobs = os.cpu_count() or 1
    if argv[:1] == ["--jobs"]:
        jobs, argv = int(argv[1]), argv[2:]
    files = _files(argv or ["ksn-py/tests"])
    times_path = _times_path()
    try:
        known = json.loads(times_path.read_text())
    except (OSError, ValueError):
        known = {}
    files.sort(key=lambda f: (-known.get(str(f), 0.0), -f.stat().st_size))

    failed, summary, times = [], {}, {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, code, output, seconds in pool.map(_run, files):
            times[str(path)] = seconds
            last = output.strip().splitlines()[-1:] or [""]
            # pytest exits 5 when a file collects no test: not a failure.
            if code not in (0, 5):
                failed.append(str(path))
                print(f"== {path} failed (exit {code})\n{output}", flush=True)
            for word in ("passed", "failed", "skipped", "error", "errors"):
                for part in last[0].split(","):
                    bits = part.strip(" =").split(" ")
                    if len(bits) >= 2 and bits[1] == word and bits[0].isdigit():
                        summary[word] = summary.get(word, 0) + int(bits[0])
    # Two passes may share the build folder: each writes its own file and renames it over.
    scratch = times_path.with_suffix(f".{os.getpid()}")
    try:
        scratch.write_text(json.dumps(times, indent=0, sort_keys=True))
        os.replace(scratch, times_path)
    except OSError:
        pass
    counts = ", ".join(f"{n} {w}" for w, n in sorted(summary.items()))
    print(f"{len(files)} files: {counts}")
    for path in failed:
        print(f"FAILED {path}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
