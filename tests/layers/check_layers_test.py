#!/usr/bin/env python3
"""The layering checker on small planted trees: each case plants one include or link and expects
the checker to pass it or to name it."""

import copy
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_layers  # noqa: E402


def target(kind="library", layer="service", subsystem="core", qt_free=False, links=(), public=(),
           sources=()):
    return {"kind": kind, "layer": layer, "subsystem": subsystem, "qt_free": qt_free, "dir": "",
            "links": list(links), "public_links": list(public), "sources": list(sources)}


# base_lib <- mid (PUBLIC base_lib, PRIVATE hidden) <- top ; model_lib, qt_free_lib, other subsystem.
TARGETS = {
    "base_lib": (target(layer="base"), "core/base", ["text.cpp"]),
    "hidden": (target(layer="base"), "core/hidden", ["secret.cpp"]),
    "mid": (target(links=["base_lib", "hidden"], public=["base_lib"]), "core/mid", ["mid.cpp"]),
    "top": (target(links=["mid"], public=["mid"]), "core/top", ["top.cpp"]),
    "model_lib": (target(layer="model", qt_free=True, links=["base_lib"], public=["base_lib"]),
                  "core/model", ["rule.cpp"]),
    "feed": (target(subsystem="feeds", links=["base_lib"], public=["base_lib"]), "feeds", ["feed.cpp"]),
    "feed_extra": (target(subsystem="feeds"), "feeds", ["extra.cpp"]),
    "screens": (target(layer="platform", subsystem="platform", links=["base_lib"], public=["base_lib"]), "platform",
                ["screen.cpp"]),
    "framework": (target(layer="view", subsystem="components", links=["base_lib"], public=["base_lib"]), "components",
                  ["view_model.cpp"]),
    "media": (target(layer="view", subsystem="media", links=["framework"], public=["framework"]), "media",
              ["video/player.cpp", "audio/sound.cpp", "shared/decoder.cpp"]),
    "factory": (target(layer="view", subsystem="factory", links=["media"], public=["media"]), "factory",
                ["factory.cpp"]),
    "app": (target(layer="app", subsystem="app", links=["top"], public=["top"]), "app", ["delegate.cpp"]),
    "program": (target(kind="program", layer="app", subsystem="app", links=["app"]), "app", ["main.cpp"]),
}


class CheckLayers(unittest.TestCase):
    def run_check(self, plant=None, known=None, edit=None):
        """Builds the tree, adds <plant> ({path: text}), applies <edit> to the map; the faults."""
        with tempfile.TemporaryDirectory() as root:
            src = Path(root) / "src"
            targets = {}
            for name, (spec, folder, files) in TARGETS.items():
                spec = dict(copy.deepcopy(spec), dir=str(src / folder), sources=[str(src / folder / f) for f in files])
                targets[name] = spec
                for f in files:
                    path = src / folder / f
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_text("// nothing\n")
                    path.with_suffix(".h").write_text("#pragma once\n")
            for rel, text in (plant or {}).items():
                (src / rel).parent.mkdir(parents=True, exist_ok=True)
                (src / rel).write_text(text)
            layer_map = {"layers": ["base", "platform", "model", "service", "view", "app"],
                         "subsystems": {"core": ["core"], "feeds": ["core", "platform"],
                                        "platform": ["core"], "media": ["components", "core"],
                                        "components": ["core"], "factory": ["core", "components", "media"],
                                        "app": ["core", "platform", "feeds"]},
                         "targets": targets}
            if edit:
                edit(layer_map)
            return check_layers.check(layer_map, src, known or {})

    def test_cases(self):
        rows = [
            # (what, planted file, its text, expected fault or None)
            ("own header", "core/top/top.cpp", '#include "core/top/top.h"\n', None),
            ("a direct link", "core/top/top.cpp", '#include "core/mid/mid.h"\n', None),
            ("through a public link", "core/top/top.cpp", '#include "core/base/text.h"\n', None),
            ("through another's private link", "core/top/top.cpp", '#include "core/hidden/secret.h"\n',
             "src/core/top/top.cpp:1 includes core/hidden/secret.h (hidden), which top does not link"),
            ("a library not linked", "core/base/text.cpp", '\n#include "core/top/top.h"\n',
             "src/core/base/text.cpp:2 includes core/top/top.h (top), which base_lib does not link"),
            ("a header-only file of the folder", "core/mid/only.h", '#include "core/top/top.h"\n',
             "src/core/mid/only.h:1 includes core/top/top.h (top), which mid does not link"),
            ("the .cpp sibling's library", "feeds/extra.h", '#include "core/base/text.h"\n',
             "src/feeds/extra.h:1 includes core/base/text.h (base_lib), which feed_extra does not link"),
            ("Qt in a Qt-free library", "core/model/rule.cpp", "#include <QString>\n",
             "src/core/model/rule.cpp:1: #include <QString> in Qt-free library model_lib"),
            ("Qt elsewhere", "core/top/top.cpp", "#include <QtCore/QObject>\n", None),
            ("a file no library builds", "stray/thing.h", "#pragma once\n",
             "src/stray/thing.h: no library of src/ builds this file or its folder"),
            ("the program uses app", "app/main.cpp", '#include "app/delegate.h"\n', None),
            ("platform includes core", "platform/screen.cpp", '#include "core/base/text.h"\n',
             "src/platform/screen.cpp:1 includes core/base/text.h: src/platform includes only src/base and src/platform"),
            ("a kind includes another kind", "media/audio/sound.cpp", '#include "media/video/player.h"\n',
             "src/media/audio/sound.cpp:1 includes media/video/player.h: kind media/audio includes another kind, "
             "media/video"),
            ("a kind's header-only file includes another kind", "media/audio/tags.h",
             '#include "media/video/player.h"\n',
             "src/media/audio/tags.h:1 includes media/video/player.h: kind media/audio includes another kind, "
             "media/video"),
            ("a kind includes the shared folder", "media/audio/sound.cpp", '#include "media/shared/decoder.h"\n',
             None),
            ("a kind includes the framework", "media/video/player.cpp", '#include "components/view_model.h"\n', None),
            ("the framework includes a kind", "components/view_model.cpp", '#include "media/video/player.h"\n',
             "src/components/view_model.cpp:1 includes media/video/player.h: the component framework includes a "
             "kind (only the factory makes them)"),
            ("the factory makes a kind", "factory/factory.cpp", '#include "media/video/player.h"\n', None),
        ]
        for what, path, text, expected in rows:
            with self.subTest(what):
                faults = self.run_check({path: text})
                self.assertEqual(faults, [expected] if expected else [])

    def test_circles_between_subsystems(self):
        # A kind reaching back into the factory above it: the include is refused, and the circle
        # it closes is named with the line that makes each step.
        uses_back = lambda m: m["subsystems"]["media"].append("factory")  # noqa: E731
        faults = self.run_check({"factory/factory.cpp": '#include "media/video/player.h"\n',
                                 "media/video/player.cpp": '#include "factory/factory.h"\n'}, edit=uses_back)
        self.assertIn("circle between subsystems in src/CMakeLists.txt: factory -> media -> factory", faults)
        self.assertIn("circle between subsystems by their #include lines: factory -> media -> factory "
                      "(src/factory/factory.cpp:1 includes media/video/player.h; "
                      "src/media/video/player.cpp:1 includes factory/factory.h)", faults)
        # Three folders round: the framework includes what includes the kinds.
        faults = self.run_check({"components/view_model.cpp": '#include "core/top/top.h"\n',
                                 "core/top/top.cpp": '#include "media/audio/sound.h"\n'})
        self.assertIn("circle between subsystems by their #include lines: components -> core -> media -> components "
                      "(src/components/view_model.cpp:1 includes core/top/top.h; src/core/top/top.cpp:1 includes "
                      "media/audio/sound.h; src/media/audio/sound.cpp:1 includes components/view_model.h)",
                      self.run_check({"components/view_model.cpp": '#include "core/top/top.h"\n',
                                      "core/top/top.cpp": '#include "media/audio/sound.h"\n',
                                      "media/audio/sound.cpp": '#include "components/view_model.h"\n'}))
        self.assertFalse([f for f in faults if f.startswith("circle")], "no circle without the third step")

    def test_types_defined_twice(self):
        rows = [
            ("two structs of one name", {"core/top/day.h": "namespace oblanto {\nstruct Day {\n  int n;\n};\n}  // namespace oblanto\n",
                                         "feeds/day.h": "namespace oblanto {\n\nstruct Day {};\n}  // namespace oblanto\n"},
             ["type oblanto::Day is defined twice: src/core/top/day.h:2, src/feeds/day.h:3"]),
            ("a class and an enum", {"core/top/a.h": "namespace oblanto {\nclass Mode final : public Base {\n};\n}  // namespace oblanto\n",
                                     "feeds/b.h": "namespace oblanto {\nenum class Mode { on, off };\n}  // namespace oblanto\n"},
             ["type oblanto::Mode is defined twice: src/core/top/a.h:2, src/feeds/b.h:2"]),
            ("declarations and a definition", {"core/top/a.h": "namespace oblanto {\nclass Day;\nstruct Day;\n}  // namespace oblanto\n",
                                               "feeds/b.h": "namespace oblanto {\nstruct Day {};\n}  // namespace oblanto\n"},
             []),
            ("unnamed namespaces and other namespaces", {
                "core/top/a.cpp": "namespace oblanto {\nnamespace {\nstruct Day {};\n}  // namespace\n}  // namespace oblanto\n",
                "feeds/b.cpp": "namespace oblanto {\nnamespace {\nstruct Day {};\n}  // namespace\n}  // namespace oblanto\n",
                "feeds/c.h": "namespace oblanto::feeds {\nstruct Day {};\n}  // namespace oblanto::feeds\n"}, []),
            ("a nested type and a specialisation", {
                "core/top/a.h": "namespace oblanto {\nstruct Outer {\n  struct Day {};\n};\n}  // namespace oblanto\n",
                "feeds/b.h": "namespace oblanto {\nstruct Day {};\ntemplate <>\nstruct Table<Day> {};\n}  // namespace oblanto\n",
                "feeds/c.cpp": "namespace oblanto {\nstruct Outer::Impl {};\n}  // namespace oblanto\n"}, []),
        ]
        for what, planted, expected in rows:
            with self.subTest(what):
                self.assertEqual([f for f in self.run_check(planted) if f.startswith("type ")], expected)

    def test_circles_between_view_folders(self):
        with tempfile.TemporaryDirectory() as root:
            qml = Path(root)
            for folder, uri, imports in (("components", "Oblanto.Components", []),
                                         ("media", "Oblanto.Media", ["Oblanto.Components"]),
                                         ("factory", "Oblanto.ComponentViews", ["Oblanto.Media", "Oblanto.Components"])):
                (qml / folder).mkdir()
                (qml / folder / "CMakeLists.txt").write_text(f"qt_add_qml_module(x\n  URI {uri}\n  VERSION 1.0)\n")
                (qml / folder / "View.qml").write_text("import QtQuick\n" + "".join(f"import {i}\n" for i in imports))
            self.assertIsNone(check_layers.qml_circle_fault(qml))
            (qml / "media" / "Video.qml").write_text("import QtQuick\nimport Oblanto.ComponentViews\n")
            self.assertEqual(check_layers.qml_circle_fault(qml),
                             "circle between view folders of qml/: factory -> media -> factory "
                             "(qml/factory/View.qml:2 imports Oblanto.Media; qml/media/Video.qml:2 imports "
                             "Oblanto.ComponentViews)")

    def test_links_against_the_rules(self):
        rows = [
            ("a higher layer", "model_lib", "mid", "model_lib links mid: layer model may not use layer service"),
            ("the app layer", "top", "app", "top links app: only the program uses the app layer"),
            ("an undeclared subsystem", "mid", "feed", "mid links feed: subsystem core does not use feeds"),
        ]
        for what, source, to, expected in rows:
            with self.subTest(what):
                faults = self.run_check(edit=lambda m: m["targets"][source]["links"].append(to))
                self.assertEqual(faults, [expected])

    def test_known_edges_are_accepted_and_must_still_happen(self):
        planted = {"core/base/text.cpp": '#include "core/top/top.h"\n'}
        self.assertEqual(self.run_check(planted, known={("base_lib", "top"): 3}), [])
        self.assertEqual(self.run_check(known={("base_lib", "top"): 3}),
                         ["known_layer_violations.txt:3: base_lib -> top no longer happens; delete the line"])

    def test_known_edges_file(self):
        with tempfile.TemporaryDirectory() as root:
            path = Path(root) / "known.txt"
            path.write_text("# comment\n\nplatform -> core   # why\n")
            self.assertEqual(check_layers.read_known(path), {("platform", "core"): 3})
            path.write_text("platform core\n")
            with self.assertRaises(ValueError):
                check_layers.read_known(path)


if __name__ == "__main__":
    unittest.main()
