"""Failed checks and bounded waits: every wait of the harness ends, by success or by failure."""

import time


class Failure(AssertionError):
    """A check that did not hold; the message says what was expected and what was seen. It is an
    AssertionError, so unittest counts it as a failed test rather than a broken one."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(probe, timeout, what, interval=0.05):
    """Calls probe until it returns something truthy and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)
