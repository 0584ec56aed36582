#!/usr/bin/python3
"""Reads and drives a program's accessibility tree over the desktop's accessibility bus, as a screen
reader does (pyatspi). Used by the tests that start the program as shipped.

  atspi_tool.py tree PID
      the program's tree as JSON: role, name, states, actions, text and children of every node
  atspi_tool.py find PID [MATCH...] [--wait SECONDS]
      the nodes that fit every MATCH, as JSON (exit 1 when there are none, after waiting)
  atspi_tool.py do PID ACTION [MATCH...] [--wait SECONDS]
      performs ACTION ("Press", "SetFocus", ...) on the first node that fits (exit 1 when none)

A MATCH is KEY=VALUE with KEY one of role, name, name~ (name contains), text~ (text contains), state
(the node has it) and notstate (the node lacks it). Nothing is typed or clicked: only what the bus offers.
"""

import json
import sys
import time

import pyatspi


def app_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that went away while being listed
            continue
    return None


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    except Exception:
        return None
    try:
        return text.getText(0, min(text.characterCount, 20000))
    except Exception:
        return None


def actions_of(node):
    try:
        action = node.queryAction()
    except Exception:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def describe(node):
    try:
        states = sorted(pyatspi.stateToString(s) for s in node.getState().getStates())
    except Exception:
        states = []
    d = {
        "role": node.getRoleName(),
        "name": node.name or "",
        "states": states,
        "actions": actions_of(node),
    }
    text = text_of(node)
    if text is not None:
        d["text"] = text
    return d


def walk(node, depth=0, seen=None):
    """Every node under `node` with its description, depth first, children in the tree's order."""
    if seen is None:
        seen = set()
    if node is None or depth > 80:
        return
    try:
        key = (node.path, node.app.bus_name) if hasattr(node, "path") else id(node)
    except Exception:
        key = id(node)
    if key in seen:
        return
    seen.add(key)
    yield node, depth
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1, seen)


def tree(node, depth=0):
    d = describe(node)
    children = []
    try:
        count = node.childCount
    except Exception:
        count = 0
    if depth < 80:
        for i in range(count):
            try:
                child = node.getChildAtIndex(i)
            except Exception:
                continue
            if child is not None:
                children.append(tree(child, depth + 1))
    d["children"] = children
    return d


def parse_matches(words):
    matches = []
    for w in words:
        for key in ("name~", "text~", "role", "name", "notstate", "state"):
            if w.startswith(key + "="):
                matches.append((key, w[len(key) + 1:]))
                break
        else:
            raise SystemExit("atspi_tool: not a match: %r" % w)
    return matches


def fits(d, matches):
    for key, value in matches:
        if key == "role" and d["role"] != value:
            return False
        if key == "name" and d["name"] != value:
            return False
        if key == "name~" and value not in d["name"]:
            return False
        if key == "text~" and value not in (d.get("text") or ""):
            return False
        if key == "state" and value not in d["states"]:
            return False
        if key == "notstate" and value in d["states"]:
            return False
    return True


def found(pid, matches):
    app = app_of(pid)
    if app is None:
        return []
    out = []
    for node, _ in walk(app):
        try:
            d = describe(node)
        except Exception:
            continue
        if fits(d, matches):
            out.append((node, d))
    return out


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    command, pid = argv[1], int(argv[2])
    rest = argv[3:]
    wait = 0.0
    if "--wait" in rest:
        i = rest.index("--wait")
        wait = float(rest[i + 1])
        del rest[i:i + 2]
    deadline = time.monotonic() + wait

    if command == "tree":
        app = app_of(pid)
        if app is None:
            print("atspi_tool: no application with process %d on the bus" % pid, file=sys.stderr)
            return 1
        json.dump(tree(app), sys.stdout, ensure_ascii=False, indent=1)
        return 0

    action = None
    if command == "do":
        action, rest = rest[0], rest[1:]
    elif command != "find":
        print(__doc__, file=sys.stderr)
        return 2
    matches = parse_matches(rest)
    while True:
        hits = found(pid, matches)
        if hits:
            break
        if time.monotonic() >= deadline:
            print("atspi_tool: nothing fits %s" % " ".join(argv[3:]), file=sys.stderr)
            return 1
        time.sleep(0.1)  # the bus is polled: nothing tells this tool when the tree changes

    if command == "find":
        json.dump([d for _, d in hits], sys.stdout, ensure_ascii=False, indent=1)
        return 0
    node, d = hits[0]
    names = actions_of(node)
    if action not in names:
        print("atspi_tool: %s offers %s, not %s" % (d["name"] or d["role"], names, action), file=sys.stderr)
        return 1
    ok = node.queryAction().doAction(names.index(action))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
