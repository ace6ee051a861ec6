#!/usr/bin/python3
"""Runs a command RUNS times each way in DIR, the two ways taking turns after one warm-up
run, and prints the median wall times in seconds: headless, then terminal.

Usage: pty_time.py DIR RUNS SETUP COMMAND...
  headless  with no controlling terminal, output to /dev/null
  terminal  on an 80x25 pseudo-terminal with TERM=xterm-256color, its output drained
SETUP is a shell command run before each run (not timed).
"""

import fcntl
import os
import pty
import statistics
import struct
import subprocess
import sys
import termios
import time


def run_pty(argv, env):
    pid, master = pty.fork()
    if pid == 0:
        os.execve(argv[0], argv, env)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    while True:
        try:
            if not os.read(master, 65536):
                break
        except OSError:
            break
    os.close(master)
    return os.waitpid(pid, 0)[1]


def run_none(argv, env):
    return subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, start_new_session=True).returncode


def main():
    directory, runs, setup = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    argv = sys.argv[4:]
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color"}
    os.chdir(directory)
    times = {run_none: [], run_pty: []}
    for turn in range(2 * runs + 1):
        way = run_pty if turn % 2 else run_none
        subprocess.run(["sh", "-c", setup], check=True)
        start = time.perf_counter()
        status = way(argv, env)
        if turn > 0:
            times[way].append(time.perf_counter() - start)
        if status != 0:
            sys.exit("%s exited with %d" % (argv[0], status))
    print("%.4f %.4f" % (statistics.median(times[run_none]), statistics.median(times[run_pty])))


main()
