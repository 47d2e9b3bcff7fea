#!/usr/bin/env python3
"""Holds every #include "x/..." line of src/ to the layering the build declares.

A file may include a header of its own library or of a library its library reaches through its
links (its own links, then the PUBLIC links of those, and so on), and that library must sit on the
same layer or a lower one and belong to its subsystem or to one its subsystem uses. A Qt-free
library's files include no Qt header. Links are held to the same layer and subsystem rules.

The map of libraries comes from the configuration (<build>/oblanto_layers.json); headers belong to
the library that builds their .cpp sibling, else to the folder's library. Edges listed in
cmake/known_layer_violations.txt are accepted; a listed edge that nothing uses any more is a fault.

The folders show the layers as well: a file of src/base/ includes only src/base/, one of
src/platform/ only src/base/ and src/platform/. A component kind (src/media/<kind>/,
src/widgets/<kind>/) includes no other kind, only the framework (src/components/) and the shared
folders (src/media/shared/, src/widgets/shared/); the framework includes no kind: the factory
(src/factory/), a subsystem above the kinds, makes every kind.

The subsystems form a strict order: no circle between them, neither in the uses the build
declares nor in the #include lines between top-level folders of src/, nor in the imports between
the view modules of qml/ when its folder is given. And no type of the project's namespaces is
defined twice in src/: the programs link most of its libraries together, where two definitions of
one name break the one-definition rule without a word from the compiler or the linker.

Usage: check_layers.py <oblanto_layers.json> <src folder> <known_layer_violations.txt> [<qml folder>]
"""

import json
import os
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
QT_INCLUDE = re.compile(r'^\s*#\s*include\s*<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*)>')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}


def read_known(path):
    """The accepted edges, as {(from, to): line number}."""
    known = {}
    for number, line in enumerate(Path(path).read_text().splitlines(), 1):
        text = line.split("#", 1)[0].strip()
        if not text:
            continue
        match = re.fullmatch(r"([A-Za-z0-9_]+)\s*->\s*([A-Za-z0-9_]+)", text)
        if not match:
            raise ValueError(f"{path}:{number}: '{line}' is not '<library> -> <library>'")
        known[(match.group(1), match.group(2))] = number
    return known


class Layering:
    def __init__(self, layer_map, src):
        self.layers = layer_map["layers"]
        self.uses = layer_map["subsystems"]
        self.targets = layer_map["targets"]
        self.src = Path(src).resolve()
        self.owner = {}
        for name, target in self.targets.items():
            for source in target["sources"]:
                self.owner.setdefault(Path(source).resolve(), name)
        self.by_dir = {}
        for name, target in self.targets.items():
            self.by_dir.setdefault(Path(target["dir"]).resolve(), []).append(name)

    def owner_of(self, path):
        """The target a file of src/ belongs to, or None."""
        path = path.resolve()
        if path in self.owner:
            return self.owner[path]
        for suffix in (".cpp", ".cc", ".h"):
            sibling = path.with_suffix(suffix)
            if sibling in self.owner:
                return self.owner[sibling]
        # A header without a source of its own belongs to its folder's library, or to the
        # library of the nearest folder above that builds one (the kinds' folders of a family).
        folder = path.parent
        while folder == self.src or self.src in folder.parents:
            candidates = self.by_dir.get(folder, [])
            if len(candidates) == 1:
                return candidates[0]
            folder_name = "_".join(folder.relative_to(self.src).parts)
            if folder_name in candidates:
                return folder_name
            if candidates:
                return None
            folder = folder.parent
        return None

    def reach(self, name):
        """Every library <name> may use: its own links, then what those pass on."""
        seen = set()
        stack = list(self.targets[name]["links"])
        while stack:
            lib = stack.pop()
            if lib in seen or lib not in self.targets:
                continue
            seen.add(lib)
            stack.extend(self.targets[lib]["public_links"])
        return seen

    def edge_fault(self, source, to):
        """Why <source> may not use <to>, or None."""
        a, b = self.targets[source], self.targets[to]
        if b["layer"] == "app" and a["kind"] != "program":
            return "only the program uses the app layer"
        if self.layers.index(b["layer"]) > self.layers.index(a["layer"]):
            return f"layer {a['layer']} may not use layer {b['layer']}"
        if b["subsystem"] != a["subsystem"] and b["subsystem"] not in self.uses.get(a["subsystem"], []):
            return f"subsystem {a['subsystem']} does not use {b['subsystem']}"
        return None


KIND_FAMILIES = ("media", "widgets")


def kind_of(rel):
    """(family, kind) of a path under src/ in a component kind's folder, else None."""
    parts = rel.parts
    if len(parts) >= 3 and parts[0] in KIND_FAMILIES:
        return parts[0], parts[1]
    return None


def folder_fault(rel, included_rel):
    """Why the file src/<rel> may not include src/<included_rel> by the folder rules, or None."""
    top, to_top = rel.parts[0], included_rel.parts[0]
    if top == "base" and to_top != "base":
        return "src/base includes only src/base"
    if top == "platform" and to_top not in ("base", "platform"):
        return "src/platform includes only src/base and src/platform"
    kind, to_kind = kind_of(rel), kind_of(included_rel)
    if to_kind and to_kind[1] != "shared" and kind != to_kind:
        if kind:
            return f"kind {kind[0]}/{kind[1]} includes another kind, {to_kind[0]}/{to_kind[1]}"
        if top == "components":
            return "the component framework includes a kind (only the factory makes them)"
    return None


def circle(graph):
    """One circle of the directed graph {node: {node, ...}} as [a, b, ..., a], or None."""
    state = {}

    def visit(node, path):
        state[node] = "open"
        path.append(node)
        for to in sorted(graph.get(node, ())):
            if to == node:
                continue
            if state.get(to) == "open":
                return path[path.index(to):] + [to]
            if to not in state:
                found = visit(to, path)
                if found:
                    return found
        path.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def circle_fault(what, graph, evidence):
    """The fault text of a circle in <graph>, with the first line that makes each of its steps."""
    found = circle(graph)
    if not found:
        return None
    steps = " -> ".join(found)
    why = "; ".join(f"{evidence[(a, b)]}" for a, b in zip(found, found[1:]) if (a, b) in evidence)
    return f"circle between {what}: {steps}" + (f" ({why})" if why else "")


QML_MODULE = re.compile(r"\bURI\s+(Oblanto\.[A-Za-z]+)")
QML_IMPORT = re.compile(r"^\s*import\s+(Oblanto\.[A-Za-z]+)")


def qml_circle_fault(qml):
    """A circle between the top-level folders of qml/ by the view modules they import, or None."""
    qml = Path(qml)
    home = {}
    for cmake in sorted(qml.rglob("CMakeLists.txt")):
        for uri in QML_MODULE.findall(cmake.read_text(errors="replace")):
            home[uri] = cmake.relative_to(qml).parts[0]
    graph, evidence = {}, {}
    for view in sorted(qml.rglob("*.qml")):
        top = view.relative_to(qml).parts[0]
        for number, line in enumerate(view.read_text(errors="replace").splitlines(), 1):
            match = QML_IMPORT.match(line)
            to = home.get(match.group(1)) if match else None
            if to and to != top:
                graph.setdefault(top, set()).add(to)
                evidence.setdefault((top, to), f"qml/{view.relative_to(qml)}:{number} imports {match.group(1)}")
    return circle_fault("view folders of qml/", graph, evidence)


TYPE_DEFINITION = re.compile(r"^(?:template\s*<.*>\s*)?(?:struct|class|union|enum\s+class|enum\s+struct|enum)\s+"
                             r"(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)\b(?!\s*<|\s*::)")
NAMESPACE_OPEN = re.compile(r"^(?:inline\s+)?namespace\s*([A-Za-z_][\w:]*)?\s*\{")


def type_definitions(path):
    """The types a file defines at namespace scope outside an unnamed namespace: (namespace, name, line)."""
    lines = path.read_text(errors="replace").splitlines()
    namespaces, found = [], []
    for index, line in enumerate(lines):
        opened = NAMESPACE_OPEN.match(line)
        if opened:
            if "}" not in line:
                namespaces.append(opened.group(1))
            continue
        if line.startswith("}") and "// namespace" in line and namespaces:
            namespaces.pop()
            continue
        match = TYPE_DEFINITION.match(line)
        if not match or None in namespaces:
            continue
        # A definition opens its body before any ';' (a declaration ends at one).
        rest = line[match.end(1):] + "\n" + "\n".join(lines[index + 1:index + 6])
        brace, semicolon = rest.find("{"), rest.find(";")
        if brace < 0 or 0 <= semicolon < brace:
            continue
        found.append(("::".join(namespaces), match.group(1), index + 1))
    return found


def twice_defined_types(src):
    """The faults of types defined in two places of src/ under one name in one namespace."""
    src = Path(src)
    places = {}
    for path in sorted(src.rglob("*")):
        if path.suffix in SOURCE_SUFFIXES and path.is_file():
            for namespace, name, number in type_definitions(path):
                places.setdefault((namespace, name), []).append(f"src/{path.relative_to(src)}:{number}")
    return [f"type {namespace + '::' if namespace else ''}{name} is defined twice: {', '.join(where)}"
            for (namespace, name), where in sorted(places.items()) if len(where) > 1]


def check(layer_map, src, known, qml=None):
    """Returns the faults (texts) of the tree under <src> (and the views under <qml>) against
    <layer_map> and <known> edges."""
    layering = Layering(layer_map, src)
    faults = []
    used = set()
    folders, folder_evidence = {}, {}

    declared = circle_fault("subsystems in src/CMakeLists.txt",
                            {name: set(uses) for name, uses in layering.uses.items()}, {})
    if declared:
        faults.append(declared)

    def fault(edge, text):
        if edge in known:
            used.add(edge)
        else:
            faults.append(text)

    for name, target in sorted(layering.targets.items()):
        for to in target["links"]:
            if to in layering.targets:
                why = layering.edge_fault(name, to)
                if why:
                    fault((name, to), f"{name} links {to}: {why}")

    reach_cache = {}
    for path in sorted(layering.src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        rel = path.relative_to(layering.src)
        name = layering.owner_of(path)
        if name is None:
            faults.append(f"src/{rel}: no library of src/ builds this file or its folder")
            continue
        if name not in reach_cache:
            reach_cache[name] = layering.reach(name)
        qt_free = layering.targets[name]["qt_free"]
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if qt_free and QT_INCLUDE.match(line):
                faults.append(f"src/{rel}:{number}: {line.strip()} in Qt-free library {name}")
                continue
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            header = layering.src / included
            if not header.is_file():
                header = path.parent / included
                if not header.is_file():
                    continue
            header_rel = header.resolve().relative_to(layering.src) if layering.src in header.resolve().parents else None
            if header_rel is not None and header_rel.parts[0] != rel.parts[0]:
                folders.setdefault(rel.parts[0], set()).add(header_rel.parts[0])
                folder_evidence.setdefault((rel.parts[0], header_rel.parts[0]), f"src/{rel}:{number} includes {included}")
            if header_rel is not None:
                why = folder_fault(rel, header_rel)
                if why:
                    faults.append(f"src/{rel}:{number} includes {included}: {why}")
                    continue
            to = layering.owner_of(header)
            if to is None or to == name:
                continue
            where = f"src/{rel}:{number} includes {included} ({to})"
            if to not in reach_cache[name]:
                fault((name, to), f"{where}, which {name} does not link")
                continue
            why = layering.edge_fault(name, to)
            if why:
                fault((name, to), f"{where}: {why}")

    included = circle_fault("subsystems by their #include lines", folders, folder_evidence)
    if included:
        faults.append(included)
    if qml is not None:
        views = qml_circle_fault(qml)
        if views:
            faults.append(views)
    faults.extend(twice_defined_types(layering.src))

    for edge, number in sorted(known.items(), key=lambda item: item[1]):
        if edge not in used:
            faults.append(f"known_layer_violations.txt:{number}: {edge[0]} -> {edge[1]} no longer happens; "
                          "delete the line")
    return faults


def main(argv):
    if len(argv) not in (4, 5):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    layer_map = json.loads(Path(argv[1]).read_text())
    faults = check(layer_map, argv[2], read_known(argv[3]), argv[4] if len(argv) == 5 else None)
    for text in faults:
        print(text)
    if faults:
        print(f"{len(faults)} layering fault(s)")
        return 1
    print(f"layering holds: {len(layer_map['targets'])} targets")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
