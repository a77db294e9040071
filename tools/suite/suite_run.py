"""Runs the configurations' host sessions side by side, each in a process
group of its own with a time bound, each into a folder of its own.

A session that crashes or outlives its bound ends its own configuration:
the others go on.
"""

import concurrent.futures
import os
import signal
import subprocess
import threading
import time

# What the host prints and writes goes here, in the configuration's folder,
# beside the host's own files.
TERMINAL_FILE = "terminal.txt"


class Outcome:
    """How a session's process ended: exit_code (None when it was stopped
    at its time bound), the signal that ended it (None when it exited) and
    its wall time."""

    def __init__(self, exit_code, signal_number, seconds, timed_out):
        self.exit_code = exit_code
        self.signal_number = signal_number
        self.seconds = seconds
        self.timed_out = timed_out


def _stop_group(process):
    # The session's own process group: the host and anything it started.
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


# The sessions running now, which an interrupted suite stops.
_running = set()
_running_lock = threading.Lock()


def stop_running():
    with _running_lock:
        for process in _running:
            _stop_group(process)


def run_session(host, args, folder, timeout):
    os.makedirs(folder, exist_ok=True)
    started = time.monotonic()
    with open(os.path.join(folder, TERMINAL_FILE), "wb") as terminal:
        with _running_lock:
            process = subprocess.Popen([host] + args + ["--out", folder],
                                       stdin=subprocess.DEVNULL, stdout=terminal,
                                       stderr=subprocess.STDOUT, start_new_session=True)
            _running.add(process)
        try:
            code = process.wait(timeout=timeout)
            timed_out = False
        except subprocess.TimeoutExpired:
            _stop_group(process)
            process.wait()
            code, timed_out = None, True
        finally:
            with _running_lock:
                _running.discard(process)
    seconds = time.monotonic() - started
    if timed_out:
        return Outcome(None, None, seconds, True)
    if code < 0:
        return Outcome(None, -code, seconds, False)
    return Outcome(code, None, seconds, False)


def run_all(host, configurations, folder_of, jobs, timeout, on_done):
    """Runs every configuration, at most `jobs` at once; on_done(configuration,
    outcome, finished, total) is called as each ends, one call at a time.
    Returns {name: outcome}."""
    outcomes = {}
    lock = threading.Lock()

    def one(configuration):
        outcome = run_session(host, configuration.args, folder_of(configuration), timeout)
        with lock:
            outcomes[configuration.name] = outcome
            on_done(configuration, outcome, len(outcomes), len(configurations))
        return outcome

    pool = concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs))
    try:
        for future in [pool.submit(one, c) for c in configurations]:
            future.result()
    except BaseException:
        # Interrupted: nothing more starts, and what runs is stopped (each
        # session is a process group of its own, which the terminal's
        # interrupt does not reach).
        pool.shutdown(wait=False, cancel_futures=True)
        stop_running()
        raise
    pool.shutdown()
    return outcomes
