// A card's shape from its preview picture as the menu reads it: the picture's header alone, 16/9
// for what is no usable picture. The pictures are made by ImageMagick; the broken ones are cut
// from them or written as a bare PNG header.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "components/media_probe.h"
#include "menu/model/local_menu_item.h"
#include "support/temp_dir.h"
#include "support/tree_node.h"

namespace oblanto {
namespace {

using testing::TreeNode;

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string bigEndian(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A PNG whose header declares `width` x `height` with a correct checksum, cut at the start of its
// picture data: what a reader of the header alone sees whole.
void writePngHeader(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height) {
  const std::string body = "IHDR" + bigEndian(width) + bigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
  std::ofstream(file, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << bigEndian(13) << body
                                        << bigEndian(crc32(body)) << bigEndian(1 << 20) << "IDAT"
                                        << std::string(64, 'x');
}

void cutTo(const std::filesystem::path& from, const std::filesystem::path& to, std::size_t bytes) {
  std::ifstream in(from, std::ios::binary);
  std::string kept(bytes, '\0');
  in.read(kept.data(), static_cast<std::streamsize>(bytes));
  kept.resize(static_cast<std::size_t>(in.gcount()));
  std::ofstream(to, std::ios::binary) << kept;
}

void magick(const std::string& args) { ASSERT_EQ(std::system(("convert " + args).c_str()), 0) << args; }

TEST(MenuPreview, TheCardsShapeComesFromThePicturesHeaderOr16By9) {
  testing::TempDir dir;
  magick("-size 1920x1080 plasma:fractal -quality 90 " + (dir / "wide.jpg").string());
  magick("-size 360x640 gradient:red-blue " + (dir / "tall.png").string());
  cutTo(dir / "wide.jpg", dir / "cut-before-size.jpg", 64);
  cutTo(dir / "tall.png", dir / "cut-in-data.png",
        static_cast<std::size_t>(std::filesystem::file_size(dir / "tall.png") / 2));
  writePngHeader(dir / "zero.png", 0, 0);
  writePngHeader(dir / "huge.png", 30000, 30000);
  std::ofstream(dir / "words.png") << "not a picture\n";
  std::ofstream(dir / "empty.png");

  const double wide = 16.0 / 9.0;
  struct Row {
    const char* file;
    double ratio;
  } rows[] = {
      {"wide.jpg", 1920.0 / 1080.0},
      {"tall.png", 360.0 / 640.0},
      {"cut-before-size.jpg", wide},       // cut before its size: unreadable
      {"cut-in-data.png", 360.0 / 640.0},  // the header is whole, the rest is never read
      {"zero.png", wide},
      {"huge.png", 1.0},  // declared 30000 x 30000: the header alone, nothing decoded
      {"words.png", wide},
      {"empty.png", wide},
      {"missing.png", wide},
  };
  for (const Row& row : rows) {
    auto slide = std::make_shared<TreeNode>(std::string("s-") + row.file, PlaylistLevel::slide);
    slide->setPreview(dir / row.file);
    LocalMenuItem item(slide, [](const std::filesystem::path& file) {
      return pictureFileAspectRatio(QString::fromStdString(file.string()));
    });
    EXPECT_NEAR(item.aspectRatio(), row.ratio, 1e-9) << row.file;
  }
}

}  // namespace
}  // namespace oblanto
