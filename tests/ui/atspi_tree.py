#!/usr/bin/python3
"""Prints what a screen reader sees of a running program: its AT-SPI tree, one node a line.

    atspi_tree.py PID [SECONDS]

Waits up to SECONDS (default 10) for the program of process PID to show at least one window
on the accessibility bus, then prints for every node, depth first:

    <depth> TAB <role> TAB <name> TAB <states, comma-separated>

with the states showing, visible, enabled, focused, checked, active. Exit codes: 0 printed,
1 the program did not appear in time, 77 the AT-SPI client library is missing.
"""
import sys
import time

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
except (ImportError, ValueError):
    sys.exit(77)

STATES = (
    ("showing", Atspi.StateType.SHOWING),
    ("visible", Atspi.StateType.VISIBLE),
    ("enabled", Atspi.StateType.ENABLED),
    ("focused", Atspi.StateType.FOCUSED),
    ("checked", Atspi.StateType.CHECKED),
    ("active", Atspi.StateType.ACTIVE),
)
MAX_DEPTH = 40  # a cycle in a broken tree ends here instead of running forever


def find_application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        try:
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == pid and app.get_child_count() > 0:
                return app
        except gi.repository.GLib.Error:
            continue  # an application that went away meanwhile
    return None


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def walk(node, depth, lines):
    states = node.get_state_set()
    flags = [name for name, state in STATES if states.contains(state)]
    lines.append("%d\t%s\t%s\t%s" % (depth, clean(node.get_role_name()), clean(node.get_name()),
                                     ",".join(flags)))
    if depth >= MAX_DEPTH:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1, lines)


def main():
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    pid = int(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    deadline = time.monotonic() + seconds
    app = find_application(pid)
    while app is None and time.monotonic() < deadline:
        time.sleep(0.2)
        app = find_application(pid)
    if app is None:
        sys.stderr.write("atspi_tree: process %d shows no window on the accessibility bus\n" % pid)
        return 1
    lines = []
    walk(app, 0, lines)
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
