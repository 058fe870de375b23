#!/usr/bin/env python3
"""Checks that the launcher's modules depend on each other one way only.

Reads the quoted includes of every header and source file under a source folder (each names
its file by its path below that folder), counts a header and its source file as one unit, and
reports
  - a unit in a folder that has no layer below (every folder must be placed),
  - an include of a file that is not in the tree,
  - an include that climbs: into a layer that the including one does not build on,
  - a circle of units, other than the one the layers allow (forms and the application object).
Exit status 0 when the tree is clean, 1 with one line per finding otherwise.

    scripts/check-layers.py [SRC]        (default: the src folder beside this script's folder)
    scripts/check-layers.py --graph SRC  (prints the unit graph, layer by layer)
"""

import os
import re
import sys

# Each layer with the layers it builds on directly; it may include those and everything they
# build on. A folder's layer is its longest entry that prefixes it.
LAYERS = {
    "BookFormat": [],
    "platform/base": [],
    "platform/files": ["platform/base"],
    "platform/registry": ["platform/base"],
    "platform/strings": ["platform/base"],
    # The user lock is made private to the user with the folder security of the files.
    "platform/lock": ["platform/files"],
    "platform/controls": ["platform/base"],
    "platform/forms": ["platform/controls"],
    # The navigation rule takes its device names from the package format, the one portable
    # home that bookpack shares; BookFormat builds on nothing, so no circle can come of it.
    "platform/browser": ["platform/controls", "BookFormat"],
    "InfoDef": [],
    "ProgressDlg": ["platform/forms"],
    "ExtractBook": ["BookFormat", "platform/lock", "platform/registry", "platform/strings",
                    "ProgressDlg", "InfoDef"],
    "Main": ["ExtractBook", "platform/browser"],
}

# Circles the layers allow: the application object owns the forms, and a form reports to it.
ALLOWED_CIRCLES = [{"platform/forms/Form", "platform/forms/Application"}]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".cpp")


def reachable_layers(layer):
    seen, todo = set(), [layer]
    while todo:
        current = todo.pop()
        if current not in seen:
            seen.add(current)
            todo.extend(LAYERS[current])
    return seen


def layer_of(unit):
    folder = os.path.dirname(unit)
    best = None
    for layer in LAYERS:
        if folder == layer or folder.startswith(layer + "/"):
            if best is None or len(layer) > len(best):
                best = layer
    return best


def read_units(root):
    """Unit name (path below root without suffix) -> set of included paths."""
    units = {}
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            unit = os.path.splitext(relative)[0]
            with open(path, encoding="utf-8") as source:
                includes = INCLUDE.findall(source.read())
            units.setdefault(unit, set()).update(includes)
    return units


def build_graph(root, units, findings):
    graph = {unit: set() for unit in units}
    for unit, includes in units.items():
        for included in includes:
            # Includes name a file by its path below the source folder, the one root of the
            # product's modules.
            if not os.path.isfile(os.path.join(root, included)):
                findings.append(f"{unit}: includes \"{included}\": no such file in the tree")
                continue
            target = os.path.splitext(included)[0]
            if target != unit:
                graph[unit].add(target)
    return graph


def circles(graph):
    """The strongly connected components with more than one unit (Tarjan)."""
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(start):
        # Iterative, so that a deep tree cannot exhaust Python's recursion limit.
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = set()
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.add(member)
                    if member == node:
                        break
                if len(component) > 1:
                    result.append(component)

    for unit in sorted(graph):
        if unit not in index:
            visit(unit)
    return result


def check(root):
    findings = []
    units = read_units(root)
    for unit in sorted(units):
        if layer_of(unit) is None:
            findings.append(f"{unit}: its folder has no layer")
    graph = build_graph(root, units, findings)
    for unit in sorted(graph):
        layer = layer_of(unit)
        if layer is None:
            continue
        allowed = reachable_layers(layer)
        for target in sorted(graph[unit]):
            target_layer = layer_of(target)
            if target_layer is not None and target_layer not in allowed:
                findings.append(f"{unit}: includes {target}, which is above it "
                                f"({layer} does not build on {target_layer})")
    for component in circles(graph):
        if component not in ALLOWED_CIRCLES:
            findings.append("circle: " + " -> ".join(sorted(component)))
    return findings, graph


def main(argv):
    show_graph = "--graph" in argv
    args = [a for a in argv if a != "--graph"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    findings, graph = check(root)
    if show_graph:
        for layer in LAYERS:
            for unit in sorted(u for u in graph if layer_of(u) == layer):
                print(f"{layer:22} {unit} -> {', '.join(sorted(graph[unit])) or '-'}")
    for finding in findings:
        print(finding)
    if not findings:
        print(f"{len(graph)} units in {len(LAYERS)} layers: no include climbs, "
              "no circle but forms with the application object")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
