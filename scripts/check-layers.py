#!/usr/bin/env python3
"""Checks that the launcher's modules, and the rooms of bookpack, depend on each other one way only.

Reads the quoted includes of every header and source file of a tree, counts a header and its
source file as one unit, and reports
  - a unit in a folder that has no layer below (every folder must be placed),
  - an include of a file that is not in the tree,
  - an include that climbs: into a layer that the including one does not build on,
  - a circle of units, other than the one the layers allow (forms and the application object).
Two trees are checked, each with its own map:
  - the launcher: every file under SRC, naming its includes by their path below SRC;
  - bookpack: every file under tools/bookpack of the project folder, naming its includes by
    their path below the project folder; of what lies outside it, bookpack may include only the
    package format (BookFormat, below SRC).
Exit status 0 when both trees are clean, 1 with one line per finding otherwise.

    scripts/check-layers.py [PROJECT]        (default: the folder above this script's folder)
    scripts/check-layers.py --graph PROJECT  (prints the unit graphs, layer by layer)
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

# bookpack's rooms (tools/bookpack/README.md says what each holds). The system's files and the
# text a name carries come first; the book folder's rules build on them, and the page checks on
# the name rules; the Windows formats are read apart from any book; the launcher stub is a PE
# file that carries a book id; the package's audit and report gather everything a book is
# checked for; the four operations put those to work, and only the command line prints.
TOOL_ROOT = "tools/bookpack"
TOOL_LAYERS = {
    "tools/bookpack/io": [],
    "tools/bookpack/book": ["tools/bookpack/io"],
    "tools/bookpack/pages": ["tools/bookpack/book"],
    "tools/bookpack/pe": ["tools/bookpack/io"],
    "tools/bookpack/stub": ["tools/bookpack/pe", "tools/bookpack/book"],
    "tools/bookpack/package": ["tools/bookpack/pages", "tools/bookpack/stub"],
    "tools/bookpack/operations": ["tools/bookpack/package"],
    "tools/bookpack/cli": ["tools/bookpack/operations"],
}
# What bookpack may include from outside its own tree, and the folder of the project it lies
# in: the package format and the Windows handle owners, shared with the launcher, and Duktape's
# headers, which the build copies from Debian's package into the build tree (None: not in the
# project).
TOOL_OUTSIDE = {
    "BookFormat/": "src",
    "platform/base/Handles.h": "src",
    "duktape.h": None,
    "duk_config_debian.h": None,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".cpp")


def reachable_layers(layer, layers=None):
    layers = LAYERS if layers is None else layers
    seen, todo = set(), [layer]
    while todo:
        current = todo.pop()
        if current not in seen:
            seen.add(current)
            todo.extend(layers[current])
    return seen


def layer_of(unit, layers=None):
    layers = LAYERS if layers is None else layers
    folder = os.path.dirname(unit)
    best = None
    for layer in layers:
        if folder == layer or folder.startswith(layer + "/"):
            if best is None or len(layer) > len(best):
                best = layer
    return best


def read_units(root, below=""):
    """Unit name (path below root without suffix) -> set of included paths, for the files
    under root/below."""
    units = {}
    for folder, _, names in os.walk(os.path.join(root, below) if below else root):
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


def build_graph(root, units, findings, outside=None):
    """The units each unit includes. Includes name a file by its path below root; when
    outside is given (bookpack), an include outside the tree's own folder must be one of those
    headers, and is no edge."""
    graph = {unit: set() for unit in units}
    for unit, includes in units.items():
        for included in includes:
            if outside is not None and not included.startswith(TOOL_ROOT + "/"):
                homes = [home for prefix, home in outside.items() if included.startswith(prefix)]
                if not homes:
                    findings.append(f"{unit}: includes \"{included}\", which is outside "
                                    "bookpack and not a library it builds on")
                elif homes[0] and not os.path.isfile(os.path.join(root, homes[0], included)):
                    findings.append(f"{unit}: includes \"{included}\": no such file in the tree")
                continue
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


def check_units(units, graph, layers, allowed_circles, findings):
    for unit in sorted(units):
        if layer_of(unit, layers) is None:
            findings.append(f"{unit}: its folder has no layer")
    for unit in sorted(graph):
        layer = layer_of(unit, layers)
        if layer is None:
            continue
        allowed = reachable_layers(layer, layers)
        for target in sorted(graph[unit]):
            target_layer = layer_of(target, layers)
            if target_layer is not None and target_layer not in allowed:
                findings.append(f"{unit}: includes {target}, which is above it "
                                f"({layer} does not build on {target_layer})")
    for component in circles(graph):
        if component not in allowed_circles:
            findings.append("circle: " + " -> ".join(sorted(component)))


def check(root):
    """The launcher's tree: every file below root (the src folder)."""
    findings = []
    units = read_units(root)
    graph = build_graph(root, units, findings)
    check_units(units, graph, LAYERS, ALLOWED_CIRCLES, findings)
    return findings, graph


def check_tool(project):
    """bookpack's tree: every file below project/tools/bookpack."""
    findings = []
    units = read_units(project, TOOL_ROOT)
    graph = build_graph(project, units, findings, TOOL_OUTSIDE)
    check_units(units, graph, TOOL_LAYERS, [], findings)
    return findings, graph


def print_graph(graph, layers):
    for layer in layers:
        for unit in sorted(u for u in graph if layer_of(u, layers) == layer):
            print(f"{layer:26} {unit} -> {', '.join(sorted(graph[unit])) or '-'}")


def main(argv):
    show_graph = "--graph" in argv
    args = [a for a in argv if a != "--graph"]
    project = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    findings, graph = check(os.path.join(project, "src"))
    tool_findings, tool_graph = check_tool(project)
    if show_graph:
        print_graph(graph, LAYERS)
        print_graph(tool_graph, TOOL_LAYERS)
    for finding in findings + tool_findings:
        print(finding)
    if not findings:
        print(f"launcher: {len(graph)} units in {len(LAYERS)} layers: no include climbs, "
              "no circle but forms with the application object")
    if not tool_findings:
        print(f"bookpack: {len(tool_graph)} units in {len(TOOL_LAYERS)} rooms: no include "
              "climbs, no circle")
    return 1 if findings or tool_findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
