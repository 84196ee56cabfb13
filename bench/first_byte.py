#!/usr/bin/env python3
"""Prints the wall-clock time (ns) when the first byte of a game file lands under a folder.

  first_byte.py <folder>...

A game file is one whose path holds "Data/part_" (every generated release keeps its files
there), whatever temporary name it has while it downloads; it counts once it has a block on
disk, so a file created or sized ahead of its bytes does not. Polls every 2 ms and exits at the
first such byte; the bench stops it when the download ends without one.
"""
import os
import sys
import time


def has_game_byte(folder):
    for path, _, files in os.walk(folder):
        for name in files:
            full = os.path.join(path, name)
            if "Data/part_" not in full:
                continue
            try:
                info = os.lstat(full)
            except OSError:
                continue
            if info.st_size > 0 and info.st_blocks > 0:
                return True
    return False


def main():
    folders = sys.argv[1:]
    while not any(has_game_byte(folder) for folder in folders):
        time.sleep(0.002)
    print(time.time_ns(), flush=True)


if __name__ == "__main__":
    main()
