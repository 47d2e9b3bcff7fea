// The decoder reads pugixml's nodes where the library keeps them; every read must give what the
// library's own calls give, on every kind of node and text.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>

#include "playlist/model/reading/dom_links.h"
#include "playlist/model/reading/xml_document.h"

namespace oblanto {
namespace {

// Walks a document both ways at once; the first read that differs fails the test.
void expectSameReads(pugi::xml_node node) {
  ASSERT_EQ(DomLinks::type(node), node.type());
  EXPECT_STREQ(DomLinks::name(node), node.name());
  EXPECT_STREQ(DomLinks::value(node), node.value());
  ASSERT_EQ(DomLinks::firstAttribute(node), node.first_attribute());
  ASSERT_EQ(DomLinks::firstChild(node), node.first_child());
  ASSERT_EQ(DomLinks::nextSibling(node), node.next_sibling());
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    EXPECT_STREQ(DomLinks::name(a), a.name());
    EXPECT_STREQ(DomLinks::value(a), a.value());
    ASSERT_EQ(DomLinks::nextAttribute(a), a.next_attribute());
  }
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) expectSameReads(child);
}

TEST(DomLinks, ThisBuildsPugixmlIsReadWhereItKeepsItsNodes) {
  XmlDocument::parse("<group/>");
  EXPECT_TRUE(DomLinks::direct());
}

TEST(DomLinks, EveryReadGivesWhatTheLibraryGives) {
  XmlDocument::parse("<group/>");  // the check made
  const struct {
    const char* name;
    const char* xml;
    unsigned options;
  } cases[] = {
      {"a content element", R"(<content id="c1"><params name="n" syncid=""><time duration="10"/></params></content>)",
       pugi::parse_default},
      {"empty and escaped texts", R"(<a x="" y="&lt;&amp;&gt;" z="  spaced  ">&#x41;<b/>text<![CDATA[<raw>]]></a>)",
       pugi::parse_default},
      {"every kind of node",
       "<?xml version=\"1.0\"?><!DOCTYPE a><!-- c --><?pi x?><a><?in side?><!-- d -->t<b c=\"1\"/></a>",
       pugi::parse_full},
      {"blank text kept", "<a>  <b> </b>\n</a>", pugi::parse_default | pugi::parse_ws_pcdata},
      {"names of many letters", R"(<elementwithaverylongname attributewithaverylongname="v"/>)", pugi::parse_default},
      {"an empty document", "", pugi::parse_default},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pugi::xml_document document;
    document.load_string(c.xml, c.options);
    expectSameReads(document);
  }
  // Empty handles, as a walk meets at its ends.
  EXPECT_EQ(DomLinks::firstChild(pugi::xml_node()), pugi::xml_node());
  EXPECT_EQ(DomLinks::nextAttribute(pugi::xml_attribute()), pugi::xml_attribute());
  EXPECT_EQ(DomLinks::type(pugi::xml_node()), pugi::node_null);
  EXPECT_STREQ(DomLinks::name(pugi::xml_node()), "");
  EXPECT_STREQ(DomLinks::value(pugi::xml_attribute()), "");
}

}  // namespace
}  // namespace oblanto
