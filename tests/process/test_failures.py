"""The failure reports of a real process: the fault probe starts up like the game, then fails on
purpose; each case checks the exit code and the exact bytes on standard error."""

import ctypes
import itertools
import os
import platform
import signal
import subprocess
import time
import unittest

from harness.processes import required_env, spawn, stop
from harness.reports import IN_THE_GAME, report

# Far beyond the exit sequence's own deadline: reaching it means the process hung.
HANG_SECONDS = 10
# The exit sequence's deadline (ExitDeadlineMilliseconds), after which its watchdog ends the
# process with the right report and code; so only ending sooner shows that nothing hung.
EXIT_DEADLINE_SECONDS = 0.8
# ThreadSanitizer runs every signal handler with all signals blocked, whatever its flags ask, so
# there a second fault inside the handler ends the process at once.
UNDER_TSAN = os.environ.get("PILEWORK_TSAN") == "1"


_libc = ctypes.CDLL(None, use_errno=True)

# How many times each burst runs; raise it to soak the handlers.
BURST_RUNS = int(os.environ.get("PILEWORK_BURST_RUNS", "3"))
SIX = [signal.SIGINT, signal.SIGILL, signal.SIGFPE, signal.SIGSEGV, signal.SIGTERM, signal.SIGABRT]
CODES = {signal.SIGINT: 9, signal.SIGILL: 10, signal.SIGFPE: 11, signal.SIGSEGV: 12,
         signal.SIGTERM: 13, signal.SIGABRT: 14}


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


def send(pid, worker, target, number):
    """Sends `number` to the process ("process"), or with tgkill to its main thread ("main") or its
    worker ("worker"); False once the process has gone."""
    if target == "process":
        try:
            os.kill(pid, number)
        except ProcessLookupError:
            return False
        return True
    thread = pid if target == "main" else worker
    return _libc.tgkill(pid, thread, int(number)) == 0


def mixed(count):
    """`count` signals: the six in turn, each to the process, the main thread and the worker."""
    targets = itertools.cycle(["process", "main", "worker"])
    return [(next(targets), number) for number, _ in zip(itertools.cycle(SIX), range(count))]


# Bursts of signals, as (what, first signal, burst, whether the burst waits until the first
# signal's exit sequence has begun, expected code, where the report says it happened). Only the
# first failure counts: its exact report and code, however many signals follow. Signals pending
# on one thread are delivered lowest number first, so a mixed burst that starts at once can end
# with any of its codes (None): then that code's exact report. The probe's exit step takes 300 ms,
# as long as the window's closing can take.
BURSTS = [
    ("5000 SIGTERM to the process", ("process", signal.SIGTERM),
     [("process", signal.SIGTERM)] * 4999, False, 13, IN_THE_GAME),
    ("5000 SIGINT to the process", ("process", signal.SIGINT),
     [("process", signal.SIGINT)] * 4999, False, 9, IN_THE_GAME),
    ("5000 SIGTERM to the main thread", ("main", signal.SIGTERM),
     [("main", signal.SIGTERM)] * 4999, False, 13, IN_THE_GAME),
    ("5000 mixed to the main thread at once", ("main", signal.SIGABRT),
     [(t, n) for t, n in mixed(4999 * 3) if t == "main"], False, None, IN_THE_GAME),
    ("5000 faults' signals to the worker at once", ("worker", signal.SIGSEGV),
     [(t, n) for t, n in mixed(4999 * 3) if t == "worker" and n not in
      (signal.SIGINT, signal.SIGTERM)], False, None, None),
    ("SIGTERM, then 5000 mixed to either thread", ("process", signal.SIGTERM), mixed(5000),
     True, 13, IN_THE_GAME),
    ("SIGSEGV on the worker, then 5000 mixed", ("worker", signal.SIGSEGV), mixed(5000), True, 12,
     None),
    ("SIGABRT on the main thread, then 5000 mixed", ("main", signal.SIGABRT), mixed(5000), True,
     14, IN_THE_GAME),
]


class BurstTest(unittest.TestCase):
    def run_burst(self, first, burst, wait_for_ending, args=()):
        """Runs the two-thread probe, sends `first` and then `burst`; returns the exit code, the
        standard error bytes and whether the exit sequence said it began."""
        waiting = spawn([probe(), "two-threads", *args], stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE)
        try:
            line = waiting.stdout.readline()
            self.assertTrue(line.startswith(b"ready "), line)
            worker = int(line.split()[1])
            self.assertTrue(send(waiting.pid, worker, *first))
            if wait_for_ending:
                self.assertEqual(waiting.stdout.readline(), b"ending\n")
            for target, number in burst:
                if not send(waiting.pid, worker, target, number):
                    break
            stdout, stderr = waiting.communicate(timeout=HANG_SECONDS)
        finally:
            stop(waiting)
        return waiting.returncode, stderr

    def test_the_first_signal_of_a_burst_wins(self):
        for what, first, burst, wait_for_ending, code, place in BURSTS:
            with self.subTest(what):
                for _ in range(BURST_RUNS):
                    got, stderr = self.run_burst(first, burst, wait_for_ending)
                    if code is None:
                        sent = {CODES[first[1]], *(CODES[n] for _, n in burst)}
                        self.assertIn(got, sent)
                        self.assertEqual(stderr, report(got, place=place))
                    else:
                        self.assertEqual((got, stderr), (code, report(code, place=place)))

    def test_a_fault_on_the_other_thread_while_ending(self):
        # The worker faults for real in the middle of the exit sequence of a SIGTERM: it cannot
        # go on, so it waits there, and the exit sequence still ends with the first report.
        for _ in range(BURST_RUNS):
            got, stderr = self.run_burst(("process", signal.SIGTERM), [], True,
                                         ("fault-worker-while-ending",))
            self.assertEqual((got, stderr), (13, report(13)))


class FaultTest(unittest.TestCase):
    def test_faults_on_the_main_thread(self):
        table = [("null-write", 12), ("stack-overflow", 12), ("abort", 14)]
        # Only some processors trap an integer division by zero.
        if platform.machine() in ("x86_64", "AMD64", "i386", "i686"):
            table += [("divide-by-zero", 11), ("divide-overflow", 11), ("illegal-instruction", 10)]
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
                # A hang that the watchdog ends takes its deadline every time; a loaded
                # machine's slow start only now and then, so the fastest of three runs counts.
                seconds = []
                while len(seconds) < 3 and min(seconds, default=HANG_SECONDS) >= \
                        EXIT_DEADLINE_SECONDS:
                    start = time.monotonic()
                    self.assertEqual(run_probe(mode), (code, stderr))
                    seconds.append(time.monotonic() - start)
                self.assertLess(min(seconds), EXIT_DEADLINE_SECONDS, f"runs took {seconds}")

    @unittest.skipIf(platform.system() == "Windows", "the POSIX build's")
    def test_a_threads_own_fault_handler(self):
        # A worker's own handler sees its processor faults first (this one raises code 1 in
        # their place), and sees nothing else: returning leaves the fault its report, and a
        # SIGSEGV raised by the thread itself or a fault on another thread never reaches it.
        table = [
            ("taken", 1, report(1, place=None)),
            ("returns", 12, report(12, place=None)),
            ("raised", 12, report(12, place=None)),
            ("other-thread", 12, report(12)),
        ]
        for case, code, stderr in table:
            with self.subTest(case=case):
                self.assertEqual(run_probe("thread-fault-handler", case), (code, stderr))



if __name__ == "__main__":
    unittest.main(verbosity=2)
