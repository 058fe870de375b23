#!/usr/bin/env python3
"""Peak resident memory of one Windows program run under wine64, taken from its own process.

`wine64 X.exe` does not start X.exe in another process: the loader execs Wine's preloader in
place, which then maps and runs the program, so the process we spawn becomes the program's
(its name turns into "X.exe"). The kernel keeps that process's high-water mark of resident
memory until it exits, and wait4() on exactly that pid hands it back whole, with nothing lost
to sampling. To be sure the figure is the program's and not a loader's that started it
elsewhere, we watch the process's name while it runs and refuse to report when it never
became the program. Wine's own DLLs live in the same process and count too; run the stub
without a book to see that floor.

Wine answers GetProcessMemoryInfo's PeakWorkingSetSize from the same counter (the process's
VmHWM), so a Windows-side helper would read the same number, but only while the process is
alive: after it ends Wine has nothing left to read.

usage: peakrss.py EXE_NAME -- COMMAND...   prints the peak in KiB, then the exit code
"""
import os
import sys
import time


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    exe_name = sys.argv[1].lower()[:15]  # the kernel keeps 15 characters of a name
    command = sys.argv[3:]
    pid = os.posix_spawnp(command[0], command, os.environ)
    became_program = False
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            break
        if not became_program and process_name(pid).lower() == exe_name:
            became_program = True
        time.sleep(0.005)
    if not became_program:
        print("peakrss: process %d never ran as %s; no figure" % (pid, exe_name), file=sys.stderr)
        return 1
    # ru_maxrss also covers children that the process waited for; the program starts none,
    # and the Wine server it talks to is not its child (it is started before, and persists).
    print(usage.ru_maxrss, os.waitstatus_to_exitcode(status))
    return 0


if __name__ == "__main__":
    sys.exit(main())
