#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints what assistive technology sees of every program on this session bus, one line per
object: role, name, description and "enabled" or "disabled", separated by tabs. A GUI test runs
its program on a session bus of its own (dbus-run-session) and reads this to wait for what a
person would see (a label's text, a button that became enabled) before it clicks.
Usage: a11y-tree.py"""
import pyatspi


def walk(accessible, out):
    try:
        enabled = accessible.getState().contains(pyatspi.STATE_ENABLED)
        fields = (accessible.getRoleName(), accessible.name or "", accessible.description or "",
                  "enabled" if enabled else "disabled")
        out.append("\t".join(field.replace("\t", " ").replace("\n", " ") for field in fields))
        children = list(accessible)
    except Exception:  # pylint: disable=broad-except
        # An object that went away while it was read: the caller looks again.
        return
    for child in children:
        if child is not None:
            walk(child, out)


def main():
    lines = []
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None:
            walk(application, lines)
    print("\n".join(lines))


main()
