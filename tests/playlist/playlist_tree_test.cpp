#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <sched.h>

#include "base/logging/log.h"
#include "base/logging/log_center.h"
#include "base/model/log_level.h"
#include "playlist/decode_support.h"
#include "playlist/model/reading/content_group_loader.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using testing::CloudReports;

const fs::path kGroups = fs::path(OBLANTO_FIXTURES_DIR) / "playlist";

// Collects the local log lines written while it lives.
class LogLines {
 public:
  LogLines() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)) {
    sink_->set_pattern("%v");
    LogCenter::shared().addSink(sink_, kAllLogLevels);
  }
  ~LogLines() { LogCenter::shared().removeSink(sink_); }
  std::string text() {
    log::flush();
    return text_.str();
  }
  int count(const std::string& needle) {
    const std::string all = text();
    int n = 0;
    for (auto pos = all.find(needle); pos != std::string::npos; pos = all.find(needle, pos + 1)) ++n;
    return n;
  }

 private:
  std::ostringstream text_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

std::vector<std::string> childIds(const GroupType& node) {
  std::vector<std::string> ids;
  for (const auto& child : node.groupSubelements) ids.push_back(child->id);
  return ids;
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

std::string params(const std::string& name, bool leading = false) {
  return "<params name=\"" + name + "\"><time durationtype=\"\" childplayback=\"\" duration=\"0\" start=\"true\"" +
         " delay=\"0\" loop=\"false\" leading=\"" + (leading ? "true" : "false") + "\"/>" +
         "<position type=\"relative\" x=\"0\" y=\"0\" z=\"0\" width=\"1\" height=\"1\"/></params>";
}

std::string node(const std::string& id, const std::string& subelements, bool leading = false) {
  return "<group id=\"" + id + "\" version=\"1\">" + params(id, leading) + "<subelements>" + subelements +
         "</subelements></group>";
}

std::string import(const std::string& src) { return "<import src=\"" + src + "\" shadowtag=\"\" xpath=\"/\"/>"; }

std::string content(const std::string& id) {
  return "<content id=\"" + id + "\">" + params(id) + "<data type=\"image\"/></content>";
}

// A tree printed one node a line, indented by depth: level, id, then the content ids.
void print(const GroupType& node, std::ostream& out, int depth = 0) {
  static const char* const kLevels[] = {"content", "slide", "timeline", "program", "channel", "root"};
  out << std::string(depth * 2, ' ') << (node.type ? kLevels[rawValue(*node.type)] : "-") << " " << node.id;
  for (const auto& c : node.contents()) out << " [" << c->id << "]";
  out << "\n";
  for (const auto& child : node.groupSubelements) print(*child, out, depth + 1);
}

TEST(PlaylistTree, PlainGroupBuildsTheLinkedTree) {
  CloudReports reports;
  const auto root = loadContentgroup("plain", kGroups);
  ASSERT_TRUE(root);
  std::ostringstream tree;
  print(*root, tree);
  EXPECT_EQ(tree.str(),
            "root root-plain\n"
            "  channel ch-1\n"
            "    program pr-1\n"
            "      timeline tl-back\n"
            "        slide sl-back [c-back]\n"
            "      timeline tl-main\n"
            "        slide sl-1 [c-1a] [c-1b] [c-1c]\n"
            "        slide sl-2 [c-2]\n"
            "      timeline tl-front\n"
            "        slide sl-front [c-front]\n");

  // The element of absolute duration 0 is dropped with one report; "Absolute" and 0.5 stay.
  const auto all = reports.reports();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].message, "Element has absolute duration of 0");
  EXPECT_EQ(all[0].level, LogLevel::alert);
  EXPECT_EQ(all[0].componentName, "zero element");

  // Parents are linked, weakly, all the way up.
  const auto slide = root->findGroup("sl-1");
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->parent.lock()->id, "tl-main");
  EXPECT_EQ(slide->contents()[0]->parent.lock(), slide);
  EXPECT_EQ(slide->path, kGroups / "plain");
  EXPECT_EQ(slide->mediaPath(), kGroups / "plain" / "media");
  EXPECT_EQ(root->mediaPath(), kGroups / "plain" / "media");
  EXPECT_FALSE(root->parent.lock());
}

TEST(PlaylistTree, LookupsByIdSyncIdAndName) {
  const auto root = loadContentgroup("plain", kGroups);
  ASSERT_TRUE(root);
  struct Lookup {
    const char* what;
    std::shared_ptr<GroupType> found;
    const char* expected;  // nullptr: none
  };
  const Lookup lookups[] = {
      {"id of the root itself", root->findGroup("root-plain"), "root-plain"},
      {"id deep down", root->findGroup("sl-front"), "sl-front"},
      {"id of a content element is not searched", root->findGroup("c-1a"), nullptr},
      {"unknown id", root->findGroup("nothing"), nullptr},
      {"explicit sync id", root->findGroupBySyncId("sync-channel"), "ch-1"},
      {"sync id of two nodes: the earlier subtree wins", root->findGroupBySyncId("sync-welcome"), "sl-1"},
      {"empty sync id falls back to the id", root->findGroupBySyncId("pr-1"), "pr-1"},
      {"\"NO\" clears the sync id", root->findGroupBySyncId("tl-back"), nullptr},
      {"a sync id merely starting with No stays", root->findGroupBySyncId("No thanks"), "tl-front"},
      {"the root's sync id is not normalised", root->findGroupBySyncId("root-plain"), nullptr},
      {"name of two slides: the first in order", root->findGroupByName("Welcome"), "sl-1"},
      {"name of the program", root->findGroupByName("Program one"), "pr-1"},
  };
  for (const auto& l : lookups) {
    SCOPED_TRACE(l.what);
    if (l.expected == nullptr) {
      EXPECT_FALSE(l.found) << l.found->id;
    } else {
      ASSERT_TRUE(l.found);
      EXPECT_EQ(l.found->id, l.expected);
    }
  }
  EXPECT_EQ(root->findGroup("tl-back")->params.syncid, "");
  EXPECT_EQ(root->findGroup("tl-main")->params.syncid, "");
  const auto contents = root->findGroup("sl-1")->contents();
  EXPECT_EQ(contents[0]->params->syncid, "");      // "no"
  EXPECT_EQ(contents[1]->params->syncid, "c-1b");  // empty: the element's id
  EXPECT_EQ(contents[2]->params->syncid, "shared");

  // A descendant with the node's own id never wins over the node.
  const auto subtree = root->findGroup("pr-1");
  EXPECT_EQ(subtree->findGroup("pr-1"), subtree);
  EXPECT_FALSE(subtree->findGroup("ch-1"));
}

TEST(PlaylistTree, SiblingsRelativeToTheLeadingTimeline) {
  const auto root = loadContentgroup("plain", kGroups);
  ASSERT_TRUE(root);
  const auto program = root->findGroup("pr-1");
  EXPECT_EQ(program->sibling(1)->id, "tl-main");
  EXPECT_EQ(program->sibling(0)->id, "tl-back");
  EXPECT_EQ(program->sibling(2)->id, "tl-front");
  // Without a leading child, or past either end, nothing.
  EXPECT_FALSE(root->sibling(1));
  const auto timeline = root->findGroup("tl-main");
  EXPECT_FALSE(timeline->sibling(1));

  auto lone = std::make_shared<GroupType>();
  EXPECT_FALSE(lone->sibling(1));
  auto first = std::make_shared<GroupType>();
  first->params.time.leading = true;
  lone->groupSubelements = {first, std::make_shared<GroupType>()};
  EXPECT_EQ(lone->sibling(1), first);
  EXPECT_FALSE(lone->sibling(0));
  EXPECT_EQ(lone->sibling(2), lone->groupSubelements[1]);
}

TEST(PlaylistTree, ImportsInSubfoldersResolveRelativeToTheImportingFile) {
  LogLines log;
  const auto root = loadContentgroup("nested", kGroups);
  ASSERT_TRUE(root);
  std::ostringstream tree;
  print(*root, tree);
  // The missing channel and the file without "version" are skipped; the same slide imported
  // twice gives two separate nodes.
  EXPECT_EQ(tree.str(),
            "root root-nested\n"
            "  channel ch-news\n"
            "    program pr-morning\n"
            "      timeline tl-morning\n"
            "        slide sl-headline [c-headline]\n"
            "        slide sl-headline [c-headline]\n");
  const auto timeline = root->findGroup("tl-morning");
  EXPECT_NE(timeline->groupSubelements[0], timeline->groupSubelements[1]);
  EXPECT_EQ(timeline->path, kGroups / "nested/channels/programs/timelines");
  EXPECT_EQ(timeline->groupSubelements[0]->path, kGroups / "nested/slides");
  EXPECT_EQ(timeline->groupSubelements[0]->mediaPath(), kGroups / "nested/media");

  // The preview: "icon.preview" where it exists, else "index.preview" whether or not it exists.
  EXPECT_EQ(timeline->previewURL(), kGroups / "nested/channels/programs/timelines/icon.preview");
  EXPECT_EQ(root->previewURL(), kGroups / "nested/index.preview");
  EXPECT_FALSE(GroupType().previewURL());

  EXPECT_EQ(log.count("error parsing xml: "), 2);
  EXPECT_EQ(log.count("Parsing XML: file://" + (kGroups / "nested/channels/news.xml").string()), 1);
  EXPECT_EQ(log.count("Parsing XML: file://" + (kGroups / "nested/slides/headline.xml").string()), 2);
}

TEST(PlaylistTree, CyclicImportsAreSkippedWithALogLine) {
  LogLines log;
  const auto root = loadContentgroup("cycle", kGroups);
  ASSERT_TRUE(root);
  std::ostringstream tree;
  print(*root, tree);
  EXPECT_EQ(tree.str(),
            "root root-cycle\n"
            "  channel ch-cycle\n"
            "    program pr-cycle\n"
            "      timeline tl-cycle\n"
            "        slide sl-cycle [c-cycle]\n");
  EXPECT_EQ(log.count("cyclic import"), 2);  // the program again, and the file that imports itself
}

// A node's imports are decoded side by side, on as many threads as the process may use: the tree
// is the same as on one processor, in the playlist's order, every refused import skipped. (The
// helpers join at once here: a tree this small is otherwise decoded on one thread.)
TEST(PlaylistTree, ManyImportsDecodeSideBySideIntoTheSameTree) {
  const oblanto::testing::ScopedEnv helpersAtOnce("OBLANTO_DECODE_ALONE_MS", "0");
  oblanto::testing::TempDir dir;
  std::string slides;
  for (int i = 0; i < 64; ++i) {
    const std::string id = "sl-" + std::to_string(i);
    if (i % 16 == 5) {
      slides += import("slides/" + id + "-missing.xml");
      continue;
    }
    if (i % 16 == 9) write(dir / "g" / "slides" / (id + ".xml"), "<group id=\"" + id + "\" version=\"1\">");
    else write(dir / "g" / "slides" / (id + ".xml"), node(id, content("c-" + std::to_string(i))));
    slides += import("slides/" + id + ".xml");
  }
  slides += import("../outside.xml");
  write(dir / "outside.xml", node("outside", content("c-out")));
  write(dir / "g" / "timeline.xml", node("tl", slides, true));
  write(dir / "g" / "program.xml", node("pr", import("timeline.xml")));
  write(dir / "g" / "channel.xml", node("ch", import("program.xml")));
  write(dir / "g" / "index.xml", node("root", import("channel.xml")));

  const auto printed = [&] {
    const auto root = loadContentgroup("g", dir.path());
    std::ostringstream tree;
    if (root) print(*root, tree);
    return tree.str();
  };
  LogLines log;
  const std::string sideBySide = printed();
  EXPECT_EQ(log.count("error parsing xml"), 4 + 4 + 1);  // missing, broken, outside

  // The same decode on one processor.
  std::string oneByOne;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    oneByOne = printed();
  }).join();
  EXPECT_EQ(sideBySide, oneByOne);

  std::string expected = "root root\n  channel ch\n    program pr\n      timeline tl\n";
  for (int i = 0; i < 64; ++i)
    if (i % 16 != 5 && i % 16 != 9)
      expected += "        slide sl-" + std::to_string(i) + " [c-" + std::to_string(i) + "]\n";
  EXPECT_EQ(sideBySide, expected);
}

// An imported file is checked with every link resolved, whether the link is the file itself or a
// folder on its way, and whether its imports are decoded one by one or side by side.
TEST(PlaylistTree, ImportsThroughLinksAreResolvedWhole) {
  oblanto::testing::TempDir dir;
  const fs::path g = dir / "g";
  write(g / "slides" / "a.xml", node("sl-a", content("c-a")));
  write(dir / "outside.xml", node("sl-out", content("c-out")));
  fs::create_symlink("../../outside.xml", g / "slides" / "out.xml");  // a file link out
  fs::create_symlink("a.xml", g / "slides" / "alias.xml");            // a file link inside
  fs::create_symlink("slides", g / "linked");                         // a folder link inside
  fs::create_symlink("../timeline.xml", g / "slides" / "loop.xml");   // a link to an ancestor
  fs::create_symlink("gone.xml", g / "slides" / "dangling.xml");      // a link to nothing
  const std::string slides = import("slides/a.xml") + import("slides/out.xml") + import("slides/alias.xml") +
                             import("linked/a.xml") + import("slides/loop.xml") + import("slides/dangling.xml");
  write(g / "timeline.xml", node("tl", slides, true));
  write(g / "program.xml", node("pr", import("timeline.xml")));
  fs::create_symlink("program.xml", g / "program-link.xml");  // a node's only import, through a link
  write(g / "channel.xml", node("ch", import("program-link.xml")));
  write(g / "index.xml", node("root", import("channel.xml")));
  const oblanto::testing::ScopedEnv helpersAtOnce("OBLANTO_DECODE_ALONE_MS", "0");
  for (const bool oneByOne : {false, true}) {
    SCOPED_TRACE(oneByOne ? "one by one" : "side by side");
    LogLines log;
    std::string printed;
    std::thread([&] {
      if (oneByOne) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
      }
      const auto root = loadContentgroup("g", dir.path());
      std::ostringstream tree;
      if (root) print(*root, tree);
      printed = tree.str();
    }).join();
    EXPECT_EQ(printed, "root root\n  channel ch\n    program pr\n      timeline tl\n"
                       "        slide sl-a [c-a]\n        slide sl-a [c-a]\n        slide sl-a [c-a]\n");
    EXPECT_EQ(log.count("it leaves the content group"), 1);
    EXPECT_EQ(log.count("cyclic import"), 1);
    EXPECT_EQ(log.count("cannot read \"slides/dangling.xml\""), 1);
  }
}

TEST(PlaylistTree, ImportsThatLeaveTheGroupAreRefused) {
  LogLines log;
  const auto root = loadContentgroup("escaping", kGroups);
  ASSERT_TRUE(root);
  const auto channel = root->findGroup("ch-escaping");
  // "../plain/...", an absolute path and a link out are refused; "sub/../" stays inside.
  EXPECT_EQ(childIds(*channel), (std::vector<std::string>{"pr-inside"}));
  EXPECT_FALSE(root->findGroup("pr-1"));
  EXPECT_EQ(log.count("it leaves the content group"), 2);
  EXPECT_EQ(log.count("not a relative path"), 1);
}

TEST(PlaylistTree, DeepImportChainsEndWithoutExhaustingTheStack) {
  oblanto::testing::TempDir dir;
  // Every file imports the next one, far deeper than any playlist goes.
  for (int i = 0; i < 200; ++i) {
    write(dir / "deep" / ("n" + std::to_string(i) + ".xml"), node("n" + std::to_string(i), import("n" + std::to_string(i + 1) + ".xml")));
  }
  write(dir / "deep" / "index.xml", node("root", import("n0.xml")));
  LogLines log;
  const auto root = loadContentgroup("deep", dir.path());
  EXPECT_EQ(log.count("imports nested too deeply"), 1);
  // The refusal empties the chain from below up to the node that is a slide by its depth, which
  // stays without children.
  ASSERT_TRUE(root);
  const auto slide = root->findGroup("n3");
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->type, PlaylistLevel::slide);
  EXPECT_TRUE(slide->groupSubelements.empty());
}

TEST(PlaylistTree, LoaderEdgeCases) {
  oblanto::testing::TempDir dir;
  LogLines log;
  CloudReports reports;

  // No "index.xml" (or no group at all): no tree, nothing logged.
  fs::create_directories(dir / "empty");
  write(dir / "media-only" / "media" / "index.xml", node("m", content("c")));
  for (const char* name : {"empty", "media-only", "missing", "..", "a/b", ""}) {
    EXPECT_FALSE(loadContentgroup(name, dir.path())) << name;
  }
  EXPECT_TRUE(reports.reports().empty());
  EXPECT_EQ(log.text(), "");

  // A broken one, or one without "version": no tree, and an error line that names the file and,
  // for a syntax error, where in it.
  write(dir / "broken" / "index.xml", "<group id=\"x\" version=\"1\">\n  <params name=\"x\">\n</group>\n");
  write(dir / "noversion" / "index.xml", "<group id=\"x\">" + params("x") + "</group>");
  EXPECT_FALSE(loadContentgroup("broken", dir.path()));
  EXPECT_FALSE(loadContentgroup("noversion", dir.path()));
  EXPECT_TRUE(reports.reports().empty());
  const std::string lines = log.text();
  EXPECT_NE(lines.find("error parsing xml: " + (dir / "broken" / "index.xml").string() +
                       ": dataCorrupted: not well-formed XML at line 3, column 3: Start-end tags mismatch"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("error parsing xml: " + (dir / "noversion" / "index.xml").string() + ": keyNotFound"),
            std::string::npos)
      << lines;

  // A root whose channels are all skipped gives no tree, with the report.
  write(dir / "nochannels" / "index.xml", node("lonely", import("gone.xml")));
  EXPECT_FALSE(loadContentgroup("nochannels", dir.path()));
  ASSERT_EQ(reports.reports().size(), 1u);
  EXPECT_EQ(reports.reports()[0].message, "failed to parse playlist lonely error: noSubelements(\"element has no valid subelements\")");
  EXPECT_EQ(reports.reports()[0].level, LogLevel::alert);
  EXPECT_FALSE(reports.reports()[0].componentName);
  EXPECT_FALSE(reports.reports()[0].ignoreAtStart);
  EXPECT_FALSE(reports.reports()[0].ignoreWhileSleeping);

  // A channel whose only program is missing is skipped itself.
  write(dir / "g" / "index.xml", node("g", import("a.xml") + import("b.xml")));
  write(dir / "g" / "a.xml", node("a", import("missing.xml")));
  write(dir / "g" / "b.xml", node("b", import("p.xml")));
  write(dir / "g" / "p.xml", node("p", import("t1.xml") + import("t2.xml")));
  // A timeline whose slides all fail goes; a slide with an empty content list stays.
  write(dir / "g" / "t1.xml", node("t1", import("bad.xml")));
  write(dir / "g" / "bad.xml", "<group id=\"bad\" version=\"1\">\n  <params name=\"bad\"></param>\n</group>\n");
  write(dir / "g" / "t2.xml", node("t2", import("s.xml")));
  write(dir / "g" / "s.xml",
        "<group id=\"s\" version=\"1\">" + params("s") + "<subelements>" + content("c1") + "</subelements></group>");
  const auto root = loadContentgroup("g", dir.path());
  ASSERT_TRUE(root);
  // The skipped slide file is named in its error line.
  EXPECT_EQ(log.count("error parsing xml: " + (dir / "g" / "bad.xml").string() +
                      ": dataCorrupted: not well-formed XML at line 2, column"),
            1)
      << log.text();
  std::ostringstream tree;
  print(*root, tree);
  EXPECT_EQ(tree.str(),
            "root g\n"
            "  channel b\n"
            "    program p\n"
            "      timeline t2\n"
            "        slide s [c1]\n");
}

TEST(PlaylistTree, LevelsFollowImportsAndContents) {
  oblanto::testing::TempDir dir;
  // Import A, then content X, then import B: the node is a slide from X on, so B is at level
  // content and a node below B has no level.
  write(dir / "g" / "index.xml", node("root", import("ch.xml")));
  write(dir / "g" / "ch.xml", node("ch", import("pr.xml")));
  write(dir / "g" / "pr.xml", node("pr", import("tl.xml")));
  write(dir / "g" / "tl.xml", node("tl", import("a.xml") + content("x") + import("b.xml")));
  write(dir / "g" / "a.xml", node("a", content("a1")));
  write(dir / "g" / "b.xml", node("b", import("below.xml")));
  write(dir / "g" / "below.xml", node("below", content("z")));
  const auto root = loadContentgroup("g", dir.path());
  ASSERT_TRUE(root);
  std::ostringstream tree;
  print(*root, tree);
  EXPECT_EQ(tree.str(),
            "root root\n"
            "  channel ch\n"
            "    program pr\n"
            "      slide tl [x]\n"
            "        slide a [a1]\n"
            "        content b\n"
            "          slide below [z]\n");
}

TEST(PlaylistTree, NodeDecodingRules) {
  const auto decode = [](const std::string& xml) { return GroupType::decode(XmlDocument::parse(xml).root()); };
  // "id" as attribute, "version" as child element; any document element name.
  const auto mixed = decode("<anything id=\"n\"><version>7</version>" + params("N") + "</anything>");
  EXPECT_EQ(mixed->id, "n");
  EXPECT_EQ(mixed->version, "7");
  EXPECT_TRUE(mixed->subelements.empty());
  EXPECT_FALSE(mixed->menu.isVisible);
  EXPECT_FALSE(mixed->menu.show_menu);
  EXPECT_FALSE(mixed->menu.item);
  EXPECT_EQ(mixed->icon, IconType{});
  EXPECT_FALSE(mixed->settings);  // absent, not empty
  EXPECT_TRUE(mixed->metadata.empty());
  EXPECT_FALSE(mixed->dependencies);
  EXPECT_FALSE(mixed->type);
  EXPECT_FALSE(mixed->path);

  EXPECT_THROW(decode("<g id=\"n\">" + params("N") + "</g>"), PlaylistException);                 // no version
  EXPECT_THROW(decode("<g id=\"n\" version=\"1\"/>"), PlaylistException);                          // no params
  EXPECT_THROW(decode(node("n", "<import src=\"a.xml\" shadowtag=\"\"/>")), PlaylistException);   // no xpath
  EXPECT_THROW(decode(node("n", "<other/>")), PlaylistException);
  EXPECT_THROW(decode("<g id=\"n\" version=\"1\">" + params("N") +
                      "<dependencies><validity mode=\"weekly\"/></dependencies></g>"),
               PlaylistException);
  // An empty wrapper, or an empty content element, gives an empty list.
  EXPECT_TRUE(decode("<g id=\"n\" version=\"1\">" + params("N") + "<subelements/></g>")->subelements.empty());
  EXPECT_TRUE(decode(node("n", import("a.xml") + "<content/>"))->subelements.empty());
  EXPECT_EQ(decode(node("n", import("a.xml") + content("c")))->subelements.size(), 2u);

  // Nodes are equal only when identical; the hash is that of the id.
  const auto a = decode(node("same", ""));
  const auto b = decode(node("same", ""));
  EXPECT_NE(a, b);
  EXPECT_EQ(std::hash<GroupType>{}(*a), std::hash<GroupType>{}(*b));
}

TEST(PlaylistTree, ValidityCarriesUpTheTree) {
  oblanto::testing::ScopedEnv tz("TZ", "Europe/Berlin");
  const auto root = loadContentgroup("validity", kGroups);
  ASSERT_TRUE(root);
  const TimeZone zone = *TimeZone::named("Europe/Berlin");
  const auto at = [&](int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return zone.fromLocal(LocalDateTime{2026, mo, d, h, mi, s, ms});
  };
  const auto office = root->findGroup("pr-office");
  const auto night = root->findGroup("pr-night");
  const auto always = root->findGroup("sl-always");
  struct Case {
    const char* what;
    TimePoint now;
    bool office, night;
  };
  const Case cases[] = {
      {"noon on a June day", at(6, 10, 12, 0), true, false},
      {"late evening", at(6, 10, 23, 30), false, true},
      {"midnight, inside the night window", at(6, 11, 0, 0), false, true},
      {"early morning ten days on", at(6, 20, 5, 0), false, true},
      {"office hours on a later day", at(6, 25, 9, 0), true, false},
      {"after both validTo, one written without milliseconds", at(6, 30, 23, 59, 59, 500), false, false},
      {"just before them", at(6, 30, 23, 59, 58, 999), false, true},
      {"July, nothing but the week", at(7, 1, 12, 0), false, false},
      {"first day of the week window, before its start time", at(7, 6, 8, 0), false, true},
      {"last day of the week window, after its end time", at(7, 8, 20, 0), false, true},
      {"after the week window", at(7, 9, 12, 0), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(office->isValid(c.now, zone), c.office);
    EXPECT_EQ(night->isValid(c.now, zone), c.night);
    EXPECT_EQ(root->isValid(c.now, zone), c.office || c.night);
    // The program follows its leading timeline only; the slide without a window always plays.
    EXPECT_TRUE(always->isValid(c.now, zone));
    EXPECT_TRUE(root->findGroup("tl-always")->isValid(c.now, zone));
  }
  ManualClock clock(at(6, 10, 12, 0));
  EXPECT_TRUE(office->isValid(clock));
  clock.set(at(6, 10, 19, 0));
  EXPECT_FALSE(office->isValid(clock));

  // Without children a timeline or root is not valid; a program without a leading timeline never.
  GroupType empty;
  for (auto level : {PlaylistLevel::timeline, PlaylistLevel::root, PlaylistLevel::program}) {
    empty.type = level;
    EXPECT_FALSE(empty.isValid(at(6, 10, 12, 0), zone));
  }
  auto program = std::make_shared<GroupType>();
  program->type = PlaylistLevel::program;
  program->groupSubelements = {root->findGroup("tl-always")};
  EXPECT_FALSE(program->isValid(at(6, 10, 12, 0), zone));
}

// The project's shipped content group: every "index.xml" below examples/ must give a tree.
TEST(PlaylistTree, ShippedDefaultContentDecodes) {
  const fs::path examples = fs::path(OBLANTO_SOURCE_DIR) / "examples";
  std::vector<fs::path> groups;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(examples, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it.depth() < 4 && it->path().filename() == "index.xml") groups.push_back(it->path().parent_path());
  }
  if (groups.empty()) GTEST_SKIP() << "no content group under " << examples;
  for (const auto& group : groups) {
    SCOPED_TRACE(group);
    const auto root = loadContentgroup(group.filename().string(), group.parent_path());
    ASSERT_TRUE(root);
    std::ostringstream tree;
    print(*root, tree);
    std::cout << group.filename().string() << ":\n" << tree.str();
    EXPECT_FALSE(root->groupSubelements.empty());
  }
}

TEST(PlaylistTree, LevelIntegers) {
  EXPECT_EQ(playlistLevelFromInt(3), PlaylistLevel::program);
  EXPECT_EQ(playlistLevelFromInt(0), PlaylistLevel::content);
  EXPECT_FALSE(playlistLevelFromInt(6));
  EXPECT_FALSE(playlistLevelFromInt(-1));
  EXPECT_EQ(levelBelow(PlaylistLevel::root), PlaylistLevel::channel);
  EXPECT_FALSE(levelBelow(PlaylistLevel::content));
  EXPECT_FALSE(levelAbove(PlaylistLevel::root));
}

}  // namespace
}  // namespace oblanto
