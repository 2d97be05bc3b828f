#!/usr/bin/env python3
"""Fuzzes a reader for a fixed time from its seed corpus, as the test command's fuzz step.

Usage: run_fuzzer.py FUZZER ARTIFACT_DIR SECONDS [SEED_MODULE]
(with PYTHONPATH naming tests/, for the seeds). SEED_MODULE is the module beside this file whose
SEEDS the corpus starts from: write_seeds (the BMP reader's, the default) or picture_seeds.

A crash, a sanitizer report, a hang of 10 s or an allocation above 64 MB is a finding: the input
is kept in ARTIFACT_DIR and the run fails. Replay it with FUZZER <file>. The corpus grows in a
scratch folder that goes with the run.
"""
import importlib
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    fuzzer, artifacts, seconds = sys.argv[1:4]
    seeds = importlib.import_module(sys.argv[4] if len(sys.argv) == 5 else "write_seeds").SEEDS
    with tempfile.TemporaryDirectory(prefix="pw-fuzz-") as scratch:
        corpus = Path(scratch) / "corpus"
        corpus.mkdir()
        for name, data in seeds.items():
            (corpus / name).write_bytes(data)
        log = Path(scratch) / "log"
        with open(log, "wb") as out:
            code = subprocess.call(
                [fuzzer, f"-max_total_time={seconds}", "-timeout=10", "-malloc_limit_mb=64",
                 f"-artifact_prefix={artifacts.rstrip('/')}/", str(corpus)],
                stdout=out, stderr=subprocess.STDOUT)
        lines = log.read_text(errors="replace").splitlines()
        if code != 0:
            print("\n".join(lines[-60:]))
            print(f"{Path(fuzzer).name} found a fault (exit code {code}); the input is in {artifacts}",
                  file=sys.stderr)
            return 1
        # The closing status (coverage, inputs per second, memory) and the count of inputs.
        print("\n".join(line for line in lines if "\tDONE " in line or line.startswith("Done ")))
        return 0


if __name__ == "__main__":
    sys.exit(main())
