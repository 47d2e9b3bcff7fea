/*
 * Pins down how folder trees and media records are decoded from XML, written as JSON and collected
 * from a library directory. The first tests decode snippets through tree() and record(); the
 * MediaTypeBuild tests run MediaType::build on the fixture library or a temporary folder. A built
 * result has two sides, the folder trees in cgFolder and the records by group name in files, and a
 * group can appear in one without the other. The expectations also fix which bad input is dropped
 * quietly and which makes decoding throw.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "content/model/media_folders_type.h"
#include "content/model/media_type.h"
#include "playlist/model/reading/xml_document.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {


// The parsed document is gone once this expression ends, so the decoded tree has to own its text.
MediaFoldersType tree(const char* xml) { return MediaFoldersType::decode(XmlDocument::parse(xml).root()); }
MediaFileDataType record(const char* xml) { return MediaFileDataType::decode(XmlDocument::parse(xml).root()); }

std::vector<std::string> ids(const std::vector<std::shared_ptr<MediaFolderType>>& folders) {
  std::vector<std::string> out;
  for (const auto& f : folders) out.push_back(f->id);
  return out;
}

TEST(MediaFolders, FlattensTopLevelFirstThenEachSubtree) {
  const auto t = tree(R"(<t><children>
      <folder id="A"><children>
        <folder id="A1"><children><folder id="A1x"/></children></folder>
        <folder id="A2"/>
      </children></folder>
      <folder id="B"><children><folder id="B1"/></children></folder>
    </children></t>)");
  // A and B come first as the top level, then everything below A, then everything below B. Within
  // A the direct children A1 and A2 precede the deeper A1x, so a subtree is also listed level by
  // level.
  EXPECT_EQ(ids(t.folder), (std::vector<std::string>{"A", "B", "A1", "A2", "A1x", "B1"}));
  EXPECT_EQ(ids(t.folder[0]->allSubfolders()), (std::vector<std::string>{"A1", "A2", "A1x"}));
  // One object per decoded element: the flattened entry is the sub-folder itself.
  EXPECT_EQ(t.folder[2], t.folder[0]->folder[0]);
}

TEST(MediaFolders, EdgeCases) {
  EXPECT_TRUE(tree("<t/>").folder.empty());
  EXPECT_TRUE(tree("<t><other/></t>").folder.empty());

  // Without "children" a folder has no files and no sub-folders, but keeps its programs.
  const auto bare = tree(R"(<t><children><folder id="X"><programs program="p1"/><programs/></folder></children></t>)");
  ASSERT_EQ(bare.folder.size(), 1u);
  ASSERT_EQ(bare.folder[0]->programs.size(), 2u);
  EXPECT_EQ(bare.folder[0]->programs[0].program, "p1");
  // An element without the attribute still counts as an entry; only its value is empty.
  EXPECT_FALSE(bare.folder[0]->programs[1].program);

  // A file without id costs its folder every file and sub-folder, and nothing else.
  const auto broken = tree(R"(<t><children>
      <folder id="X"><programs program="p"/><children><file id="ok"/><file/><folder id="Y"/></children></folder>
      <folder id="Z"><children><file id="z1"/></children></folder>
    </children></t>)");
  ASSERT_EQ(ids(broken.folder), (std::vector<std::string>{"X", "Z"}));
  EXPECT_TRUE(broken.folder[0]->file.empty());
  EXPECT_TRUE(broken.folder[0]->folder.empty());
  EXPECT_EQ(broken.folder[0]->programs.size(), 1u);
  ASSERT_EQ(broken.folder[1]->file.size(), 1u);
  EXPECT_EQ(broken.folder[1]->file[0]->id, "z1");

  // A malformed id fails the whole tree.
  EXPECT_THROW(tree(R"(<t><children><folder><id><x/></id></folder></children></t>)"), PlaylistException);
}

TEST(MediaFolders, FoldersCompareByIdAndNestingIsBounded) {
  const auto t = tree(R"(<t><children>
      <folder id="same"><children><file id="f"/></children></folder>
      <folder id="other"><children><folder id="same"/></children></folder>
    </children></t>)");
  // The flattened order is "same", "other", then the "same" nested in "other", so index 2 is the
  // nested folder. It has no file while index 0 has one, and they are still equal because only the
  // id is compared.
  EXPECT_EQ(*t.folder[0], *t.folder[2]);
  EXPECT_FALSE(*t.folder[0] == *t.folder[1]);
  // Equal folders must hash alike, or hashed containers would keep both.
  EXPECT_EQ(std::hash<MediaFolderType>{}(*t.folder[0]), std::hash<MediaFolderType>{}(*t.folder[2]));

  // This nests 5000 folders below "top". Each level adds one entry to the flattened list, so the
  // list's size shows how deep decoding went before it stopped.
  std::string deep = "<t><children><folder id=\"top\">";
  for (int i = 0; i < 5000; ++i) deep += "<children><folder id=\"d\">";
  for (int i = 0; i < 5000; ++i) deep += "</folder></children>";
  deep += "</folder></children></t>";
  const auto bounded = tree(deep.c_str());
  EXPECT_LE(bounded.folder.size(), static_cast<std::size_t>(MediaFolderType::kMaxDepth) + 2);
}

TEST(MediaFolders, EncodingWritesOnlyWhatIsSet) {
  const auto t = tree(R"(<t><children><folder id="A"><children><file id="f"/></children></folder></children></t>)");
  EXPECT_FALSE(t.path);
  EXPECT_FALSE(t.contentGroup);
  // Unset optional members are left out altogether, while empty lists are still written as [].
  EXPECT_EQ(nlohmann::ordered_json(t).dump(),
            R"({"folder":[{"id":"A","file":[{"id":"f"}],"folder":[],"programs":[]}]})");
}

TEST(MediaFileData, DecodesWithDefaultsAndLenientValues) {
  const auto minimal = record(R"(<m uuid="u" filename="f.jpg"/>)");
  EXPECT_EQ(minimal.uuid, "u");
  EXPECT_EQ(minimal.filename, "f.jpg");
  // Absent members fall back to NONE, 0 or empty text; only path can be told apart as not set.
  EXPECT_EQ(minimal.mediatype, MediaTypeEnum::NONE);
  EXPECT_EQ(minimal.importance, 0);
  EXPECT_EQ(minimal.everyxtimes, 0);
  EXPECT_EQ(minimal.category, "");
  EXPECT_EQ(minimal.validFrom, "");
  EXPECT_FALSE(minimal.path);

  // The match is exact and case-sensitive: "document" gives PDF, whereas "pdf" and "Image" are
  // unknown words and give NONE.
  const std::pair<const char*, MediaTypeEnum> kinds[] = {
      {"image", MediaTypeEnum::IMAGE}, {"video", MediaTypeEnum::VIDEO}, {"audio", MediaTypeEnum::AUDIO},
      {"document", MediaTypeEnum::PDF}, {"none", MediaTypeEnum::NONE},  {"Image", MediaTypeEnum::NONE},
      {"pdf", MediaTypeEnum::NONE},     {"", MediaTypeEnum::NONE},
  };
  for (const auto& [text, kind] : kinds) {
    EXPECT_EQ(record((std::string("<m mediatype=\"") + text + "\"/>").c_str()).mediatype, kind) << text;
  }
  // A child element where a word is expected falls back to NONE and does not throw, unlike a
  // malformed folder id.
  EXPECT_EQ(record("<m><mediatype><x/></mediatype></m>").mediatype, MediaTypeEnum::NONE);

  // Values may come from attributes or from child elements, and blanks around a number are
  // ignored, so " 3 " reads as 3.
  const auto mixed = record(R"(<m importance="7"><everyxtimes> 3 </everyxtimes><category><b/></category></m>)");
  EXPECT_EQ(mixed.importance, 7);
  EXPECT_EQ(mixed.everyxtimes, 3);
  EXPECT_EQ(mixed.category, "");  // nested content where text is expected reads as absent
  // Text that is no number gives the default instead of an error.
  EXPECT_EQ(record(R"(<m importance="high"/>)").importance, 0);
}

TEST(MediaFileData, EncodesInFieldOrderWithPathOnlyWhenSet) {
  // The fourth argument is the path, left unset here so that the first dump shows no "path" key.
  MediaFileDataType r("u", "f.jpg", "F.JPG", std::nullopt, MediaTypeEnum::PDF, "c", 1, 2, "a", "b", "c", "d");
  EXPECT_EQ(nlohmann::ordered_json(r).dump(),
            R"({"uuid":"u","filename":"f.jpg","originalname":"F.JPG","mediatype":"document","category":"c",)"
            R"("importance":1,"everyxtimes":2,"validFrom":"a","validTo":"b","playFrom":"c","playTo":"d"})");
  r.path = "/srv/groups/g/media";
  const auto json = nlohmann::ordered_json(r);
  // In JSON the folder becomes a file URL with a closing slash, while filePath() below joins the
  // plain folder and the file name.
  EXPECT_EQ(json["path"], "file:///srv/groups/g/media/");
  // The path sits at position 3, after uuid, filename and originalname. This needs ordered_json,
  // since the plain json type sorts its keys.
  EXPECT_EQ(std::next(json.begin(), 3).key(), "path");
  EXPECT_EQ(r.filePath(), std::filesystem::path("/srv/groups/g/media/f.jpg"));
}

class MediaTypeBuild : public ::testing::Test {
 protected:
  static std::filesystem::path library() { return std::filesystem::path(OBLANTO_FIXTURES_DIR) / "content/library"; }
};

std::vector<std::string> uuids(const std::vector<std::shared_ptr<MediaFileDataType>>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r->uuid);
  return out;
}

TEST_F(MediaTypeBuild, ReadsTreesAndRecordFilesOfEveryGroup) {
  const MediaType media = MediaType::build(library());

  // The groupC folder has records, as checked further down, but adds no tree, so only two entries
  // are expected.
  ASSERT_EQ(media.cgFolder.size(), 2u);  // groupA (folder.meta), groupB (tree.meta)
  const auto& a = *media.cgFolder[0];
  EXPECT_EQ(a.contentGroup, "groupA");
  EXPECT_EQ(a.path, library() / "groupA" / "media");
  EXPECT_EQ(ids(a.folder), (std::vector<std::string>{"A", "B", "A1", "A2", "A1x", "B1"}));
  ASSERT_EQ(a.folder[0]->programs.size(), 2u);
  EXPECT_EQ(a.folder[0]->programs[1].program, "p-weather");
  ASSERT_EQ(a.folder[0]->file.size(), 2u);
  // An id that matches no record leaves fileData empty; the file entry itself stays in the folder.
  EXPECT_FALSE(a.folder[0]->file[0]->fileData);  // no file named "img1"
  ASSERT_TRUE(a.folder[0]->file[1]->fileData);
  EXPECT_EQ(a.folder[0]->file[1]->fileData->uuid, "from-file");  // the file named by the id wins
  // An id that is a path never reaches outside the media folder.
  ASSERT_EQ(a.folder[5]->file.size(), 1u);
  EXPECT_FALSE(a.folder[5]->file[0]->fileData);
  EXPECT_EQ(media.cgFolder[1]->contentGroup, "groupB");
  EXPECT_EQ(ids(media.cgFolder[1]->folder), (std::vector<std::string>{"only-tree"}));

  // Record files in name order; names with "folder", "tree" or "font", other extensions and
  // broken files are left out.
  EXPECT_EQ(uuids(media.files.at("groupA")), (std::vector<std::string>{"dup", "dup", "img1", "vid"}));
  EXPECT_EQ(uuids(media.files.at("groupB")), (std::vector<std::string>{"b1"}));
  EXPECT_EQ(uuids(media.files.at("groupC")), (std::vector<std::string>{"c1"}));
  EXPECT_EQ(media.files.count("stray.txt"), 0u);  // a file beside the groups is no group

  const auto img = media.getMediaFile("img1", "groupA");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->filePath(), library() / "groupA" / "media" / "img1.jpg");
  EXPECT_EQ(img->originalname, "Holiday.JPG");
  EXPECT_EQ(img->everyxtimes, 2);
  EXPECT_EQ(img->playTo, "18:00:00.000");
  // Two records share this uuid and both stay in files, yet the lookup must settle on one of them,
  // the record for dup1.png.
  EXPECT_EQ(media.getMediaFile("dup", "groupA")->filename, "dup1.png");
  EXPECT_EQ(media.getMediaFile("vid", "groupA")->importance, 0);
  // The lookup stays inside the named group, gives null for an unknown group instead of throwing,
  // and compares ids with case.
  EXPECT_FALSE(media.getMediaFile("img1", "groupB"));
  EXPECT_FALSE(media.getMediaFile("img1", "nogroup"));
  EXPECT_FALSE(media.getMediaFile("IMG1", "groupA"));
}

TEST_F(MediaTypeBuild, AnUndecodableFolderMetaHidesTreeMeta) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "g" / "media");
  // The elements are never closed, so this file exists but cannot be decoded. The valid tree.meta
  // beside it must not be used in its place, which leaves the group without a tree.
  std::ofstream(dir.path() / "g/media/folder.meta") << "<tree><children>";
  std::ofstream(dir.path() / "g/media/tree.meta") << "<tree><children><folder id='t'/></children></tree>";
  EXPECT_TRUE(MediaType::build(dir.path()).cgFolder.empty());
  // A library folder that does not exist gives an empty result, not an exception.
  EXPECT_TRUE(MediaType::build(dir.path() / "missing").files.empty());
}

// What sits beside the groups in a demo's folder (a README, a .gitignore, a folder of pages
// without media) is passed over without a log line; the group beside it is read.
TEST_F(MediaTypeBuild, FilesAndFoldersWithoutMediaBesideTheGroupsAreNoErrors) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "g" / "media");
  std::filesystem::create_directories(dir.path() / "pages");
  std::ofstream(dir.path() / "README.md") << "# Demo\n";
  std::ofstream(dir.path() / ".gitignore") << "*.mp3\n";
  std::ofstream(dir.path() / "g/media/tree.meta") << "<tree><children><folder id='t'/></children></tree>";
  // Created before build() runs, so that the last expectation can check what that call logs.
  testing::LogLines log;
  const MediaType media = MediaType::build(dir.path());
  ASSERT_EQ(media.cgFolder.size(), 1u);
  EXPECT_EQ(media.cgFolder[0]->contentGroup, "g");
  EXPECT_EQ(media.files.count("README.md") + media.files.count(".gitignore"), 0u);
  // A folder counts as a group even without media: at() would throw if "pages" had no entry, so
  // this proves that an empty list is present. The plain files above get no entry at all.
  EXPECT_TRUE(media.files.at("pages").empty());
  EXPECT_EQ(log.text(), "");
}

}  // namespace
}  // namespace oblanto
