// Every content fixture and every content group fixture, decoded and written out again, gives
// exactly the bytes stored beside them: how the records hold their values must not change what
// they read or write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "playlist/decode_support.h"
#include "playlist/model/content/content_type.h"
#include "playlist/model/reading/content_group_loader.h"
#include "playlist/model/reading/dom_links.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(OBLANTO_FIXTURES_DIR) / "playlist";

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One line per node (its id, level and written params), then each of its content elements as
// written, depth first.
void writeTree(const GroupType& node, std::string& out) {
  out += "node " + node.id + " level " + (node.type ? std::to_string(static_cast<int>(*node.type)) : "-") + "\n";
  out += encodeXml(node.params, "params");
  for (const auto& content : node.contents()) out += encodeXml(*content, "content");
  for (const auto& child : node.groupSubelements) writeTree(*child, out);
}

void expectEveryContentFixtureWritesTheSameBytes() {
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(kFixtures / "content")) {
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    const auto decoded = decodeXmlFile<ContentType>(entry.path());
    ASSERT_TRUE(decoded.ok()) << decoded.description();
    EXPECT_EQ(encodeXml(decoded.value(), "content"), readFile(kFixtures / "round-trip" / (name + ".xml")));
    ++seen;
  }
  EXPECT_EQ(seen, 28);
}

void expectEveryContentGroupFixtureWritesTheSameTree() {
  for (const char* group : {"plain", "nested", "escaping", "validity", "cycle"}) {
    SCOPED_TRACE(group);
    const auto root = loadContentgroup(group, kFixtures);
    ASSERT_TRUE(root);
    std::string written;
    writeTree(*root, written);
    EXPECT_EQ(written, readFile(kFixtures / "round-trip" / ("group-" + std::string(group) + ".txt")));
  }
}

TEST(RoundTrip, EveryContentFixtureWritesTheSameBytes) { expectEveryContentFixtureWritesTheSameBytes(); }

TEST(RoundTrip, EveryContentGroupFixtureWritesTheSameTree) { expectEveryContentGroupFixtureWritesTheSameTree(); }

// A build of pugixml whose nodes are laid out otherwise is read through its calls: the same records.
TEST(RoundTrip, ReadThroughPugixmlsCallsEveryFixtureWritesTheSame) {
  DomLinks::readThroughCalls(true);
  expectEveryContentFixtureWritesTheSameBytes();
  expectEveryContentGroupFixtureWritesTheSameTree();
  DomLinks::readThroughCalls(false);
}

}  // namespace
}  // namespace oblanto
