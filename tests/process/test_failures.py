"""The failure reports of a real process: the fault probe starts up like the game, then fails on
purpose; each case checks the exit code and the exact bytes on standard error."""

import os
import platform
import signal
import subprocess
import time
import unittest

from harness.processes import required_env, spawn, stop
from harness.reports import report

# Far beyond the exit sequence's own deadline: reaching it means the process hung.
HANG_SECONDS = 10
# The exit sequence's deadline (ExitDeadlineMilliseconds), after which its watchdog ends the
# process with the right report and code; so only ending sooner shows that nothing hung.
EXIT_DEADLINE_SECONDS = 0.8
# ThreadSanitizer runs every signal handler with all signals blocked, whatever its flags ask, so
# there a second fault inside the handler ends the process at once.
UNDER_TSAN = os.environ.get("PILEWORK_TSAN") == "1"


def probe():
    """The fault probe, from PILEWORK_FAULT_PROBE."""
    return required_env("PILEWORK_FAULT_PROBE")


def run_probe(*args):
    completed = subprocess.run([probe(), *args], capture_output=True, timeout=HANG_SECONDS)
    return completed.returncode, completed.stderr


class SignalTest(unittest.TestCase):
    def test_signals_sent_to_the_process(self):
        table = [
            (signal.SIGINT, 9),
            (signal.SIGILL, 10),
            (signal.SIGFPE, 11),
            (signal.SIGSEGV, 12),
            (signal.SIGTERM, 13),
            (signal.SIGABRT, 14),
        ]
        for number, code in table:
            with self.subTest(signal=number.name):
                waiting = spawn([probe(), "wait"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    self.assertEqual(waiting.stdout.readline(), b"ready\n")
                    os.kill(waiting.pid, number)
                    _, stderr = waiting.communicate(timeout=HANG_SECONDS)
                finally:
                    stop(waiting)
                self.assertEqual(waiting.returncode, code)
                self.assertEqual(stderr, report(code))


class FaultTest(unittest.TestCase):
    def test_faults_on_the_main_thread(self):
        table = [("null-write", 12), ("stack-overflow", 12), ("abort", 14)]
        # Only some processors trap an integer division by zero.
        if platform.machine() in ("x86_64", "AMD64", "i386", "i686"):
            table.append(("divide-by-zero", 11))
        for mode, code in table:
            with self.subTest(mode=mode):
                self.assertEqual(run_probe(mode), (code, report(code)))

    def test_checks(self):
        index = report(6, site=44)
        present = report(7, site=44)
        table = [
            (["check-index", "1"], 0, b""),
            (["check-index", "50"], 0, b""),
            (["check-index", "0"], 6, index),
            (["check-index", "51"], 6, index),
            (["check-present"], 7, present),
        ]
        for args, code, stderr in table:
            with self.subTest(args=args):
                self.assertEqual(run_probe(*args), (code, stderr))

    def test_failures_while_ending(self):
        index = report(6, site=44)
        table = [
            # The exit step's own failure neither replaces the first nor runs the sequence again.
            ("raise-in-exit", 6, index),
            # A fault on a worker thread is handled there, where there is no context.
            ("thread-fault", 12, report(12, place=None)),
        ]
        if not UNDER_TSAN:
            # A fault inside the exit sequence of a fault: one report, the first code.
            table.append(("double-signal", 12, report(12)))
        for mode, code, stderr in table:
            with self.subTest(mode=mode):
                start = time.monotonic()
                self.assertEqual(run_probe(mode), (code, stderr))
                self.assertLess(time.monotonic() - start, EXIT_DEADLINE_SECONDS)



if __name__ == "__main__":
    unittest.main(verbosity=2)
