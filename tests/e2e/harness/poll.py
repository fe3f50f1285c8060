"""Waiting for conditions with a deadline: tests poll what they can observe, never sleep a
fixed time as their synchronisation."""

import time


class CaseFailure(AssertionError):
    """A test's expectation was not met; the message says what was seen."""


def wait_until(what, condition, timeout, interval=0.05):
    """Calls condition() until it returns a true value, which is returned.

    Raises CaseFailure naming `what` when `timeout` seconds pass first.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise CaseFailure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def check(condition, message):
    if not condition:
        raise CaseFailure(message)
