/*
 * Checks how the text of a desktop entry becomes the command that opens a file. The parameterised
 * test sets one Exec value after another into an otherwise fixed entry, parses it and expands it
 * for a given file path. The other test varies the entry itself to see which texts parse at all.
 * The two failures stay apart: an unfit entry fails in parse, while a malformed Exec line still
 * parses and yields no command from commandFor.
 */
#include "platform/launcher/desktop_entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace oblanto {
namespace {

using Words = std::vector<std::string>;

struct ExecCase {
  const char* name;
  std::string exec;  // as written in the file
  // nullopt expects commandFor to refuse the line; parse must have succeeded even then.
  std::optional<Words> command;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExecCase; without it a failure would print the struct as raw bytes.
void PrintTo(const ExecCase& c, std::ostream* os) { *os << c.name; }

class DesktopEntryExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(DesktopEntryExec, OpensTheFileAsOneWord) {
  // Icon and Name supply %i and %c. The action group at the end has its own Exec, which must not
  // replace the main one.
  const std::string text =
      "# viewer\n[Desktop Entry]\nType=Application\nName=Viewer\nIcon=viewer-icon\nExec=" + GetParam().exec +
      "\n[Desktop Action new]\nExec=other %f\n";
  const auto entry = DesktopEntry::parse(text);
  ASSERT_TRUE(entry.has_value());
  // The path holds a space, a semicolon and $(x), so splitting or shell expansion after the
  // substitution would show.
  EXPECT_EQ(entry->commandFor("/srv/a b;$(x).txt", "/usr/share/applications/viewer.desktop"), GetParam().command);
}

// Case names become test names, so they must be unique and hold only letters, digits or
// underscores. In "quoted", four backslashes become two by the string escapes and one by the
// quoting.
INSTANTIATE_TEST_SUITE_P(
    Lines, DesktopEntryExec,
    ::testing::Values(
        ExecCase{"file", "viewer %f", Words{"viewer", "/srv/a b;$(x).txt"}},
        ExecCase{"fileList", "viewer --new %F", Words{"viewer", "--new", "/srv/a b;$(x).txt"}},
        ExecCase{"url", "/usr/bin/viewer %U", Words{"/usr/bin/viewer", "/srv/a b;$(x).txt"}},
        ExecCase{"inAWord", "viewer --open=%u", Words{"viewer", "--open=/srv/a b;$(x).txt"}},
        ExecCase{"noFieldCodeAddsTheFile", "viewer -x", Words{"viewer", "-x", "/srv/a b;$(x).txt"}},
        ExecCase{"iconNameAndEntry", "viewer %i --title %c --from %k %f",
                 Words{"viewer", "--icon", "viewer-icon", "--title", "Viewer", "--from",
                       "/usr/share/applications/viewer.desktop", "/srv/a b;$(x).txt"}},
        ExecCase{"deprecatedCodesGo", "viewer %d %m %f", Words{"viewer", "/srv/a b;$(x).txt"}},
        ExecCase{"percent", "viewer --zoom=50%% %f", Words{"viewer", "--zoom=50%", "/srv/a b;$(x).txt"}},
        // The string escapes first (\\ is one backslash), then the quoting.
        ExecCase{"quoted", R"("/opt/my viewer/bin" "say \"hi\" \$HOME \\\\" "" %f)",
                 Words{"/opt/my viewer/bin", R"(say "hi" $HOME \)", "", "/srv/a b;$(x).txt"}},
        ExecCase{"quotedFieldCodeIsText", R"(sh -c "viewer %f")", Words{"sh", "-c", "viewer %f", "/srv/a b;$(x).txt"}},
        ExecCase{"stringEscapes", R"(viewer\s--x\s%f)", Words{"viewer", "--x", "/srv/a b;$(x).txt"}},
        ExecCase{"blanksAround", "  viewer\t %f  ", Words{"viewer", "/srv/a b;$(x).txt"}},
        ExecCase{"unclosedQuote", R"("viewer %f)", std::nullopt},
        ExecCase{"unknownFieldCode", "viewer %z", std::nullopt}, ExecCase{"trailingPercent", "viewer %", std::nullopt},
        ExecCase{"noProgram", "%f", std::nullopt}, ExecCase{"theFileIsNoProgram", "%f.sh --x", std::nullopt},
        ExecCase{"norTheName", "%c %f", std::nullopt}, ExecCase{"norTheIcon", "%i viewer %f", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopEntry, OnlyAnApplicationWithACommandIsAnEntry) {
  struct Case {
    const char* text;
    bool entry;
  };
  const std::vector<Case> cases{
      {"[Desktop Entry]\nType=Application\nExec=viewer\n", true},
      {"[Desktop Entry]\r\nType = Application\r\nExec = viewer\r\n", true},
      {"[Desktop Entry]\nType=Link\nExec=viewer\n", false},
      {"[Desktop Entry]\nType=Application\n", false},
      {"[Desktop Entry]\nType=Application\nExec=viewer\nHidden=true\n", false},
      {"[Desktop Action new]\nType=Application\nExec=viewer\n", false},
      {"Type=Application\nExec=viewer\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DesktopEntry::parse(c.text).has_value(), c.entry);
  }
  // The localised Exec[de] comes first yet must not count as Exec. The field keeps %f, since
  // expansion waits for commandFor.
  EXPECT_EQ(DesktopEntry::parse("[Desktop Entry]\nExec[de]=falsch\nType=Application\nExec=viewer %f\n")->exec,
            "viewer %f");
}

}  // namespace
}  // namespace oblanto
