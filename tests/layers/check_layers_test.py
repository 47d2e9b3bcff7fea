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
    "factory": (target(layer="view", subsystem="components", links=["media"], public=["media"]), "components/factory",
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
                         "subsystems": {"core": ["core", "platform"], "feeds": ["core", "platform"],
                                        "platform": ["core"], "media": ["components", "core"],
                                        "components": ["core", "media"],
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
             "kind (only its factory makes them)"),
            ("the factory makes a kind", "components/factory/factory.cpp", '#include "media/video/player.h"\n', None),
        ]
        for what, path, text, expected in rows:
            with self.subTest(what):
                faults = self.run_check({path: text})
                self.assertEqual(faults, [expected] if expected else [])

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
