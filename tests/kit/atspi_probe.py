#!/usr/bin/python3
# Reads a list of a running program the way a screen reader does, over the
# accessibility bus: finds the list by its accessible name and prints its row
# count and the text of its selected row. Every list is one column whose
# cells are the spoken lines themselves: a second column, or a cell made of
# parts (a line and then "image"), fails.
# Usage: atspi_probe.py PID NAME EXPECTED_ROWS EXPECTED_TEXT
#        (an EXPECTED_TEXT ending in "*" is the start of the selected row's text)
#        atspi_probe.py PID --window EXPECTED_LINE...
#        atspi_probe.py PID --text NAME EXPECTED_TEXT
#        atspi_probe.py PID --windows EXPECTED_LINE...
#        atspi_probe.py PID --labels PLACE EXPECTED_LINE...
#        atspi_probe.py PID --naming EXPECTED_LINE...
#        atspi_probe.py PID --focus-alone READY_FILE NAME
#        atspi_probe.py PID --events READY_FILE DONE_FILE [--windows-shown]
# The second form prints what a screen reader finds in the program's windows,
# one line each: "tab: NAME", "status: NAME", "button: NAME", "slider: NAME",
# "choice: NAME", "check box: NAME", "menu item: NAME", and "text: NAME =
# TEXT" for a text box; a check box, a choice and a slider also give a line
# "KIND: NAME = VALUE" ("on" or "off", the chosen item, the position). It
# succeeds once every expected line is among them. The third finds a text
# box by its accessible name and succeeds once its whole text is the expected one.
# The fourth prints the program's top-level windows as a screen reader finds
# them, "ROLE: NAME" with " (active)" after the active one ("dialog: Sign in"),
# and succeeds once every expected line (or start of one, ending in "*") is
# among them.
# The fifth reads the page of the notebook tab named PLACE, or else the
# window named PLACE, as a screen reader names its parts: one line per group
# and control, "KIND: NAME", then "; labelled by:
# TEXT" for the texts the LABELLED_BY relation points at, "; described by:
# TEXT" for the DESCRIBED_BY ones, and "; description: TEXT" when the
# description is not the text it is described by; a label or help text that
# does not point back (LABEL_FOR, DESCRIPTION_FOR) adds "(not tied back)". A
# text tied to nothing, which a screen reader reads out on entering a group,
# is a line "text: TEXT". Hidden windows are left out; texts are given with
# their line breaks as spaces. It succeeds once the lines are the expected
# ones, in order.
# The --naming form gives the same lines for every control in the program's
# windows, shown or not, and succeeds once every expected line is among them.
# The sixth listens to the text box named NAME, makes READY_FILE once it
# listens, and succeeds when the box gets the focus with no change of its
# selected text coming with it: a screen reader says the selection ("1.25
# selected") as it comes, cutting off the box's name said on the focus.
# The seventh listens to every event of the program a screen reader speaks
# from or loses its place by, makes READY_FILE once it listens, and prints
# them one a line once DONE_FILE exists and half a second more has passed:
# "TYPE: ROLE NAME" of the source, then " -> ROLE NAME" of the object the
# event carries (the new focused row, the child added or removed) and
# " [DETAIL]" for a row or child index; a focus lost is a line "focus
# lost: ROLE NAME". With --windows-shown a window coming on the screen is
# a line too, "shown: ROLE NAME". It always succeeds; the test reads the lines.
import sys
import time

import pyatspi

STOP = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST}


def find_app(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find_named(acc, name):
    # Never walk into the cells: a list may hold many thousands.
    if acc.getRole() in STOP:
        return acc if acc.name == name else None
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        hit = child is not None and find_named(child, name)
        if hit:
            return hit
    return None


WINDOW_ROLES = {
    pyatspi.ROLE_PAGE_TAB: "tab",
    pyatspi.ROLE_STATUS_BAR: "status",
    pyatspi.ROLE_PUSH_BUTTON: "button",
    pyatspi.ROLE_SLIDER: "slider",
    pyatspi.ROLE_COMBO_BOX: "choice",
    pyatspi.ROLE_CHECK_BOX: "check box",
    pyatspi.ROLE_MENU_ITEM: "menu item",
    pyatspi.ROLE_CHECK_MENU_ITEM: "menu item",
    pyatspi.ROLE_RADIO_MENU_ITEM: "menu item",
}
TEXT_ROLES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY}


def text_of(acc):
    try:
        text = acc.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return ""


def value_of(acc):
    # What a check box, a choice or a slider holds, as a screen reader says it.
    role = acc.getRole()
    try:
        if role == pyatspi.ROLE_CHECK_BOX:
            return "on" if acc.getState().contains(pyatspi.STATE_CHECKED) else "off"
        if role == pyatspi.ROLE_COMBO_BOX:
            selection = acc.querySelection()
            if selection.nSelectedChildren > 0:
                return selection.getSelectedChild(0).name
            return None
        if role == pyatspi.ROLE_SLIDER:
            # A screen reader says the value's words when the control gives them.
            for attribute in acc.getAttributes():
                name, _, text = attribute.partition(":")
                if name == "valuetext" and text:
                    return text
            return f"{acc.queryValue().currentValue:g}"
    except NotImplementedError:
        return None
    return None


def window_lines(acc, lines, depth=0):
    if acc is None or depth > 40 or acc.getRole() in STOP:
        return
    kind = WINDOW_ROLES.get(acc.getRole())
    if kind and acc.name:
        lines.append(f"{kind}: {acc.name}")
        value = value_of(acc)
        if value is not None:
            lines.append(f"{kind}: {acc.name} = {value}")
    elif acc.getRole() in TEXT_ROLES and acc.name:
        lines.append(f"text: {acc.name} = {text_of(acc)}")
    for i in range(acc.childCount):
        window_lines(acc.getChildAtIndex(i), lines, depth + 1)


def probe_lines(pid, expected, gather):
    """Reads the program's lines with gather(app, lines) until every expected
    line is among them, for up to 20 s, and prints what it read."""
    deadline = time.monotonic() + 20
    lines = []
    while time.monotonic() < deadline:
        app = find_app(pid)
        lines = []
        if app:
            gather(app, lines)
        if all(line in lines for line in expected):
            print("\n".join(lines))
            return 0
        time.sleep(0.1)
    print("\n".join(lines))
    print("missing: " + "; ".join(line for line in expected if line not in lines))
    return 1


def probe_window(pid, expected):
    return probe_lines(pid, expected, window_lines)


def find_role(acc, role, name, depth=0):
    """The first object of that role and name below acc, lists left unwalked."""
    if acc is None or depth > 40 or acc.getRole() in STOP:
        return None
    if acc.getRole() == role and acc.name == name:
        return acc
    for i in range(acc.childCount):
        hit = find_role(acc.getChildAtIndex(i), role, name, depth + 1)
        if hit:
            return hit
    return None


def probe_text(pid, name, expected):
    deadline = time.monotonic() + 20
    text = None
    while time.monotonic() < deadline:
        app = find_app(pid)
        box = app and find_role(app, pyatspi.ROLE_TEXT, name)
        if box:
            text = box.queryText().getText(0, -1)
            if text == expected:
                print(f"text box {name!r}: {text!r}")
                return 0
        time.sleep(0.05)
    if text is None:
        print(f"no text box named {name!r} in process {pid}")
    else:
        print(f"text box {name!r}: {text!r}; expected {expected!r}")
    return 1


def matches(line, wanted):
    return line.startswith(wanted[:-1]) if wanted.endswith("*") else line == wanted


def window_list(app):
    lines = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None:
            continue
        active = window.getState().contains(pyatspi.STATE_ACTIVE)
        lines.append(f"{window.getRoleName()}: {window.name}" + (" (active)" if active else ""))
    return lines


def probe_windows(pid, expected):
    deadline = time.monotonic() + 20
    lines = []
    while time.monotonic() < deadline:
        app = find_app(pid)
        lines = window_list(app) if app else []
        if all(any(matches(line, wanted) for line in lines) for wanted in expected):
            print("\n".join(lines))
            return 0
        time.sleep(0.1)
    print("\n".join(lines))
    print("missing: " + "; ".join(w for w in expected if not any(matches(line, w) for line in lines)))
    return 1


GROUP_ROLES = {pyatspi.ROLE_PANEL, pyatspi.ROLE_FILLER, pyatspi.ROLE_GROUPING}
LABEL_ROLES = {pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC}
CONTROL_KINDS = {
    pyatspi.ROLE_PUSH_BUTTON: "button",
    pyatspi.ROLE_TOGGLE_BUTTON: "button",
    pyatspi.ROLE_SLIDER: "slider",
    pyatspi.ROLE_COMBO_BOX: "choice",
    pyatspi.ROLE_CHECK_BOX: "check box",
    pyatspi.ROLE_RADIO_BUTTON: "radio button",
    pyatspi.ROLE_SPIN_BUTTON: "spin button",
    pyatspi.ROLE_TEXT: "text box",
    pyatspi.ROLE_ENTRY: "text box",
    pyatspi.ROLE_PASSWORD_TEXT: "text box",
    pyatspi.ROLE_TABLE: "list",
    pyatspi.ROLE_TREE_TABLE: "list",
    pyatspi.ROLE_LIST: "list",
    pyatspi.ROLE_LIST_BOX: "list",
}


def related(acc, kind):
    try:
        relations = acc.getRelationSet()
    except Exception:
        return []
    targets = []
    for relation in relations:
        if relation.getRelationType() == kind:
            targets += [relation.getTarget(i) for i in range(relation.getNTargets())]
    return [t for t in targets if t is not None]


def shown_text(acc):
    return " ".join((acc.name or text_of(acc)).split())


def tied(acc, back, target):
    return any(t == acc for t in related(target, back))


def naming_line(acc, kind):
    line = f"{kind}: {shown_text(acc) if kind == 'group' else acc.name}"
    labels = related(acc, pyatspi.RELATION_LABELLED_BY)
    if labels:
        line += "; labelled by: " + " + ".join(shown_text(t) for t in labels)
        if not all(tied(acc, pyatspi.RELATION_LABEL_FOR, t) for t in labels):
            line += " (not tied back)"
    helps = related(acc, pyatspi.RELATION_DESCRIBED_BY)
    help_text = " ".join(shown_text(t) for t in helps)
    if helps:
        line += "; described by: " + help_text
        if not all(tied(acc, pyatspi.RELATION_DESCRIPTION_FOR, t) for t in helps):
            line += " (not tied back)"
    description = " ".join(acc.description.split())
    if description and description != help_text:
        line += "; description: " + description
    return line


def naming_lines(acc, lines, depth=0):
    if acc is None or depth > 40 or not acc.getState().contains(pyatspi.STATE_VISIBLE):
        return
    role = acc.getRole()
    kind = CONTROL_KINDS.get(role)
    if kind:
        lines.append(naming_line(acc, kind))
        return  # the parts of a list or a choice are not the page's
    if role in LABEL_ROLES:
        if not acc.getRelationSet() and shown_text(acc).strip():
            lines.append(f"text: {shown_text(acc)}")
        return
    if role in GROUP_ROLES and (acc.name or related(acc, pyatspi.RELATION_LABELLED_BY)):
        lines.append(naming_line(acc, "group"))
    for i in range(acc.childCount):
        naming_lines(acc.getChildAtIndex(i), lines, depth + 1)


def find_place(app, name):
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.name == name:
            return window
    return find_role(app, pyatspi.ROLE_PAGE_TAB, name)


def probe_labels(pid, place_name, expected):
    deadline = time.monotonic() + 20
    lines = []
    while time.monotonic() < deadline:
        app = find_app(pid)
        place = app and find_place(app, place_name)
        lines = []
        if place:
            for i in range(place.childCount):
                naming_lines(place.getChildAtIndex(i), lines)
        if lines == expected:
            print("\n".join(lines))
            return 0
        time.sleep(0.1)
    if not lines:
        print(f"nothing named {place_name!r} in process {pid}")
        return 1
    print("read:\n  " + "\n  ".join(lines))
    print("expected:\n  " + "\n  ".join(expected))
    print("not read: " + "; ".join(line for line in expected if line not in lines))
    print("not expected: " + "; ".join(line for line in lines if line not in expected))
    return 1


def control_naming(acc, lines, depth=0):
    if acc is None or depth > 40:
        return
    kind = CONTROL_KINDS.get(acc.getRole())
    if kind:
        lines.append(naming_line(acc, kind))
        return
    for i in range(acc.childCount):
        control_naming(acc.getChildAtIndex(i), lines, depth + 1)


def probe_naming(pid, expected):
    return probe_lines(pid, expected, control_naming)


def listen(pid, ready, on_event, kinds, limit, period_ms, over):
    """Hands the events of those kinds to on_event until `limit` seconds have
    passed or over(now) holds, looking every period_ms; the file `ready` is
    made once the registry knows the listener."""
    pyatspi.Registry.registerEventListener(on_event, *kinds)
    # The listeners are known to the registry once a call has gone through it.
    find_app(pid)
    open(ready, "w").close()
    deadline = time.monotonic() + limit

    def tick():
        now = time.monotonic()
        if now > deadline or over(now):
            pyatspi.Registry.stop()
            return False
        return True

    from gi.repository import GLib
    GLib.timeout_add(period_ms, tick)
    pyatspi.Registry.start()


def probe_focus_alone(pid, ready, name):
    seen = []
    state = {"done": None}

    def on_event(event):
        source = event.source
        try:
            if source is None or source.get_process_id() != pid or source.name != name:
                return
        except Exception:
            return
        if event.type.startswith("object:state-changed:focused"):
            if event.detail1:
                seen.append("focus")
        elif event.type.startswith("object:text-selection-changed"):
            seen.append("selection")
        if "focus" in seen and state["done"] is None:
            state["done"] = time.monotonic() + 0.5  # later events of the same move

    listen(pid, ready, on_event, ("object:state-changed:focused", "object:text-selection-changed"), 20, 50,
           lambda now: state["done"] is not None and now > state["done"])
    print(f"events of {name!r}: {seen}")
    if "focus" not in seen:
        print("the box never had the focus")
        return 1
    return 0 if "selection" not in seen else 1


SPOKEN_EVENTS = (
    "object:children-changed",
    "object:row-inserted",
    "object:row-deleted",
    "object:model-changed",
    "object:active-descendant-changed",
    "object:state-changed:focused",
    "object:state-changed:selected",
    "object:selection-changed",
    "object:property-change:accessible-name",
    "window:activate",
    "window:deactivate",
)


def described(acc):
    try:
        return f"{acc.getRoleName()} {acc.name}" if acc is not None else "none"
    except Exception:
        return "gone"


TOP_LEVEL_ROLES = (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW)


def probe_events(pid, ready, finished, windows_shown=False):
    import os

    lines = []
    state = {"end": None, "active": None}

    def on_event(event):
        try:
            if event.source is None or event.source.get_process_id() != pid:
                return
        except Exception:
            return
        if event.type.startswith("object:state-changed:showing"):
            # Only asked for: a window says it came on the screen.
            if event.detail1 and event.source.getRole() in TOP_LEVEL_ROLES:
                lines.append(f"shown: {described(event.source)}")
            return
        if event.type.startswith(("window:create", "window:activate")):
            # A screen reader reads a window's state when it meets it and
            # when it is activated, and keeps what it read: the state it
            # checks later, for the window it knows as active, is that one
            # as events since have changed it.
            try:
                event.source.getState()
            except Exception:
                pass
            if event.type.startswith("window:activate"):
                state["active"] = event.source
            if event.type.startswith("window:create"):
                return
        if event.type.startswith("object:state-changed") and not event.detail1:
            # A state lost is not spoken; a focus lost is noted.
            if event.type.startswith("object:state-changed:focused"):
                lines.append(f"focus lost: {described(event.source)}")
            return
        line = f"{event.type}: {described(event.source)}"
        if event.type.startswith("object:state-changed:focused"):
            # A screen reader drops a focus event whose object does not say
            # it is focused when read.
            try:
                event.source.clearCache()  # as read by a reader meeting it first
                if not event.source.getState().contains(pyatspi.STATE_FOCUSED):
                    line += " (not focused when read)"
                # ... and drops it too when the window it finds above the
                # object is not one on the screen.
                top = event.source
                while top is not None and top.getRole() not in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG,
                                                                pyatspi.ROLE_WINDOW, pyatspi.ROLE_APPLICATION):
                    top = top.parent
                if top is not None and top.getRole() != pyatspi.ROLE_APPLICATION:
                    # Read afresh unless it is the window known as active.
                    if top != state["active"]:
                        top.clearCache()
                    if not top.getState().contains(pyatspi.STATE_SHOWING):
                        line += " (in a window not shown)"
            except Exception:
                pass
        data = event.any_data
        if hasattr(data, "getRoleName"):
            line += f" -> {described(data)}"
        if event.type.startswith(("object:children-changed", "object:row-", "object:active-descendant")):
            line += f" [{event.detail1}]"
        # pyatspi hands a listener of several kinds each focus gained twice
        # in a row (once with the focus kind alone listened to), which no
        # screen reader hears twice: a focus gained again by the same object,
        # without a loss or another event between, is left out.
        if line.startswith("object:state-changed:focused") and lines and lines[-1] == line:
            return
        lines.append(line)

    def over(now):
        if state["end"] is None and os.path.exists(finished):
            state["end"] = now + 0.5
        return state["end"] is not None and now > state["end"]

    extra = ("object:state-changed:showing",) if windows_shown else ()
    listen(pid, ready, on_event, (*SPOKEN_EVENTS, "window:create", *extra), 30, 20, over)
    for line in lines:
        print("event " + line)
    print(f"{len(lines)} events")
    return 0


def probe_cell_headers(pid, name):
    # Asks a row's cell for its header cells, as a screen reader does when it
    # reads a cell of a table.
    from gi.repository import Atspi

    deadline = time.monotonic() + 20
    table = None
    while time.monotonic() < deadline and not table:
        app = find_app(pid)
        table = app and find_named(app, name)
        if not table:
            time.sleep(0.05)
    if not table:
        print(f"no list named {name!r} in process {pid}")
        return 1
    cell = table.queryTable().getAccessibleAt(0, 0)
    columns = Atspi.TableCell.get_column_header_cells(cell)
    rows = Atspi.TableCell.get_row_header_cells(cell)
    print(f"column headers {len(columns)}, row headers {len(rows)}")
    return 0


def main():
    if len(sys.argv) > 2 and sys.argv[2] == "--cell-headers":
        return probe_cell_headers(int(sys.argv[1]), sys.argv[3])
    if len(sys.argv) > 2 and sys.argv[2] == "--events":
        return probe_events(int(sys.argv[1]), sys.argv[3], sys.argv[4], "--windows-shown" in sys.argv[5:])
    if len(sys.argv) > 2 and sys.argv[2] == "--labels":
        return probe_labels(int(sys.argv[1]), sys.argv[3], sys.argv[4:])
    if len(sys.argv) > 2 and sys.argv[2] == "--naming":
        return probe_naming(int(sys.argv[1]), sys.argv[3:])
    if len(sys.argv) > 2 and sys.argv[2] == "--focus-alone":
        return probe_focus_alone(int(sys.argv[1]), sys.argv[3], sys.argv[4])
    if len(sys.argv) > 2 and sys.argv[2] == "--window":
        return probe_window(int(sys.argv[1]), sys.argv[3:])
    if len(sys.argv) > 2 and sys.argv[2] == "--windows":
        return probe_windows(int(sys.argv[1]), sys.argv[3:])
    if len(sys.argv) > 2 and sys.argv[2] == "--text":
        return probe_text(int(sys.argv[1]), sys.argv[3], sys.argv[4])
    pid, name, rows, text = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
    deadline = time.monotonic() + 20
    table = None
    while time.monotonic() < deadline:
        app = find_app(pid)
        table = app and find_named(app, name)
        if table:
            break
        time.sleep(0.05)
    if not table:
        print(f"no list named {name!r} in process {pid}")
        return 1
    grid = table.queryTable()
    while True:
        cells = [grid.getAccessibleAt(r, 0) for r in grid.getSelectedRows()]
        selected = [cell.name for cell in cells]
        parts = [cell.childCount for cell in cells]
        if text.endswith("*"):
            matches = len(selected) == 1 and selected[0].startswith(text[:-1])
        else:
            matches = selected == [text]
        whole = grid.nColumns == 1 and parts == [0]
        if grid.nRows == rows and matches and whole:
            print(f"role={table.getRoleName()} rows={grid.nRows} columns={grid.nColumns} selected={selected[0]!r}")
            return 0
        if time.monotonic() >= deadline:
            print(f"role={table.getRoleName()} rows={grid.nRows} columns={grid.nColumns} selected={selected!r} "
                  f"parts of the selected cell={parts!r}; expected rows={rows} columns=1 selected={text!r} "
                  f"as one whole cell")
            return 1
        time.sleep(0.05)


sys.exit(main())
