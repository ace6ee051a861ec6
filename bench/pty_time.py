#!/usr/bin/python3
"""Runs a command RUNS times each way in DIR, the two ways taking turns after one warm-up
run, and prints for each way the median wall time and the least CPU time (user + system)
in seconds: headless wall, headless cpu, terminal wall, terminal cpu.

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


def start_pty(argv, env):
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
    return pid


def start_headless(argv, env):
    pid = os.fork()
    if pid == 0:
        os.setsid()
        null = os.open("/dev/null", os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        os.execve(argv[0], argv, env)
    return pid


def main():
    directory, runs, setup = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    argv = sys.argv[4:]
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color"}
    os.chdir(directory)
    wall = {start_headless: [], start_pty: []}
    cpu = {start_headless: [], start_pty: []}
    for turn in range(2 * runs + 1):
        way = start_pty if turn % 2 else start_headless
        subprocess.run(["sh", "-c", setup], check=True)
        begin = time.perf_counter()
        _, status, usage = os.wait4(way(argv, env), 0)
        if turn > 0:
            wall[way].append(time.perf_counter() - begin)
            cpu[way].append(usage.ru_utime + usage.ru_stime)
        if status != 0:
            sys.exit("%s ended with status %d" % (argv[0], status))
    print(" ".join("%.4f %.4f" % (statistics.median(wall[way]), min(cpu[way]))
                   for way in (start_headless, start_pty)))


main()
