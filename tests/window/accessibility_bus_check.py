"""Reads the running player through the accessibility bus, as a screen reader does, and drives it
the same way: the window must be a frame titled with the time, the tree and the list must carry
their labels' names, every button its name and a Press action (the hidden default one also a
description), and the items of the tree and the list their texts. Selecting a group and pressing
Add must list its regular tracks; pressing Play must turn the buttons to Stop and start the
title's clock. Run by accessibility_bus_test.sh against a demo game folder."""

import re
import sys
import time

import pyatspi

ADD_DESCRIPTION = "Adds the node selected in the tree to the play list"
BUTTONS = [  # (name, description), in the window's order
    ("Add -->", ADD_DESCRIPTION),
    ("Play", "Play the list from its first entry"),
    ("Clear list", "Empty the play list"),
    ("Load list...", "Replace the play list with one saved in a text file (Ctrl+O)"),
    ("Save list...", "Write the play list to a text file, one track per line (Ctrl+S)"),
    ("Help...", "How to build a play list and play it (F1)"),
    ("About...", "The player's version"),
]
DEMO_GROUPS = {"btl": ["btl_01", "btl_02", "btl_03"], "cav": ["cav_01", "cav_02", "cav_03"],
               "frs": ["frs_01", "frs_02", "frs_03"], "twn": ["twn_01", "twn_02", "twn_03"]}
CAPTION = re.compile(r"^Orvane soundtrack player: (\d+:\d\d:\d\d) \((\d+:\d\d:\d\d)\)$")

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
    return ok


def wait_for(probe, seconds=30):
    """The first true value `probe` returns within `seconds`, else None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            value = probe()
        except Exception:  # the bus or the window is not up yet
            value = None
        if value:
            return value
        time.sleep(0.1)
    return None


def children(acc):
    return [acc.getChildAtIndex(i) for i in range(acc.childCount)]


def descendants(acc, role):
    found = []
    for child in children(acc):
        if child.getRoleName() == role:
            found.append(child)
        found += descendants(child, role)
    return found


def player_window():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app.name == "orvane-player":
            for window in children(app):
                if window.name.startswith("Orvane soundtrack player: "):
                    return window
    return None


def named(acc, role, name):
    matches = [a for a in descendants(acc, role) if a.name == name]
    return matches[0] if len(matches) == 1 else None


def press(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    return action.doAction(names.index("Press"))


def main():
    window = wait_for(player_window)
    if window is None:
        print("FAIL: no window of orvane-player came up on the accessibility bus within 30 s")
        return 1
    check(window.getRoleName() == "frame",
          f"the window's role is '{window.getRoleName()}', not 'frame'")
    check(window.name == "Orvane soundtrack player: 0:00:00 (0:00:00)",
          f"the window's name at start is '{window.name}'")

    tree = named(window, "tree", "Orvane music files")
    check(tree is not None, "no tree named 'Orvane music files': "
          + repr([t.name for t in descendants(window, "tree")]))
    play_list = named(window, "list", "Play list")
    check(play_list is not None, "no list named 'Play list': "
          + repr([t.name for t in descendants(window, "list")]))

    buttons = descendants(window, "push button")
    seen = [(b.name, b.description) for b in buttons]
    check(seen == BUTTONS, f"the buttons (name, description) are {seen}")
    for button in buttons:
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        check("Press" in names, f"button '{button.name}' has no Press action: {names}")
    if failures or tree is None or play_list is None:
        return report()

    rows = tree.queryTable()
    groups = [rows.getAccessibleAt(r, 0).name for r in range(rows.nRows)]
    check(sorted(groups) == sorted(DEMO_GROUPS), f"the tree's items are named {groups}")
    if "frs" not in groups:
        return report()

    # Select a group, press Add: its regular tracks are listed, each item named.
    check(rows.addRowSelection(groups.index("frs")), "the tree's row 'frs' cannot be selected")
    press(next(b for b in buttons if b.name == "Add -->"))
    listed = wait_for(lambda: [i.name for i in children(play_list)] == DEMO_GROUPS["frs"], 10)
    check(listed, "after Add the list's items are named "
          + repr([i.name for i in children(play_list)]))

    # Press Play: the buttons turn to Stop, and the title's clock runs.
    press(next(b for b in buttons if b.name == "Play"))
    stopping = wait_for(lambda: [b.name for b in buttons[1:3]] == ["Stop", "Stop & Clear list"], 10)
    check(stopping, "after Play the buttons read " + repr([b.name for b in buttons[1:3]]))

    def clock_runs():
        caption = CAPTION.match(window.name)
        return caption and caption.group(1) != "0:00:00" and caption.group(2) != "0:00:00"
    check(wait_for(clock_runs, 10), f"after Play the window's name stays '{window.name}'")
    return report()


def report():
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("PASS: the window as the accessibility bus shows it")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
