/*
 * Runs extractArchiveSafely on real archives, built by tar or by Python's tarfile, and checks both
 * the returned value and what is left on disk. std::nullopt means the archive was unpacked; a
 * refusal comes back as a text. The fixture gives each test an archive path and a target path in a
 * temporary folder. A test first builds the archive, then extracts it, then looks at contents,
 * modes or the absence of the target.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/archive/safe_archive_extract.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Binary mode and stream buffer iterators give the bytes unchanged, spaces and line ends included.
// A file that cannot be opened reads as an empty string, so a missing file fails a comparison with
// real text.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky, so
  // a stray special bit would also fail a comparison with 0600.
  return info.st_mode & 07777;
}

// Python's tarfile writes the archive the script describes ("t" is the open TarFile).
void pythonTar(const fs::path& archive, const std::string& body) {
  // The script lands beside the archive as in.tgz.py, outside the target. Its body continues the
  // with block, so each line a test passes begins with four spaces.
  const fs::path script = archive.string() + ".py";
  std::ofstream(script)
      << "import tarfile, io, sys\n"
      << "def add(t, name, data=b'x', mode=0o644, kind=tarfile.REGTYPE, link=''):\n"
      << "    info = tarfile.TarInfo(name); info.type = kind; info.mode = mode; info.linkname = link\n"
      << "    info.size = len(data) if kind == tarfile.REGTYPE else 0\n"
      << "    t.addfile(info, io.BytesIO(data) if kind == tarfile.REGTYPE else None)\n"
      << "with tarfile.open(sys.argv[1], 'w:gz') as t:\n"
      << body;
  ASSERT_EQ(std::system(("python3 '" + script.string() + "' '" + archive.string() + "'").c_str()), 0);
}

class SafeArchiveExtract : public ::testing::Test {
 protected:
  // Must stay the first member: the two paths below are built from it, and members are initialised
  // in order of declaration.
  TempDir dir_;
  fs::path archive_ = dir_ / "in.tgz";
  fs::path target_ = dir_ / "out" / "fresh";
};

TEST_F(SafeArchiveExtract, ATarOfFoldersAndFilesUnpacksWithThePlayersOwnModes) {
  fs::create_directories(dir_ / "src" / "SERIAL1" / "keys");
  // The temporary stream closes at the end of the statement, so the text is on disk before tar
  // reads it.
  std::ofstream(dir_ / "src" / "SERIAL1" / "SERIAL1.ovpn") << "client\n";
  std::ofstream(dir_ / "src" / "SERIAL1" / "keys" / "ca.crt") << "CA";
  ::chmod((dir_ / "src" / "SERIAL1" / "SERIAL1.ovpn").c_str(), 0777);
  // With -C the stored names begin at SERIAL1, so the tree appears directly under the target.
  ASSERT_EQ(std::system(("tar -czf '" + archive_.string() + "' -C '" + (dir_ / "src").string() + "' SERIAL1").c_str()),
            0);

  ASSERT_EQ(extractArchiveSafely(archive_, target_), std::nullopt);
  EXPECT_EQ(readText(target_ / "SERIAL1" / "SERIAL1.ovpn"), "client\n");
  EXPECT_EQ(readText(target_ / "SERIAL1" / "keys" / "ca.crt"), "CA");
  // The archive's own modes are not kept: the VPN's keys are the player's alone.
  EXPECT_EQ(modeOf(target_ / "SERIAL1" / "SERIAL1.ovpn"), 0600u);
  EXPECT_EQ(modeOf(target_ / "SERIAL1" / "keys"), 0700u);
  EXPECT_EQ(modeOf(target_), 0700u);
}

TEST_F(SafeArchiveExtract, ExecutableFilesOfAReleaseKeepAnExecutableMode) {
  pythonTar(archive_, "    add(t, 'oblanto.app/bin/oblanto', b'#!/bin/sh\\n', 0o755)\n"
                      "    add(t, 'oblanto.app/README', b'r', 0o600)\n");
  // README is stored as 0600 yet comes out as 0644, so the modes passed here win over the stored
  // one, while the program stored as 0755 stays executable.
  ASSERT_EQ(extractArchiveSafely(archive_, target_, {1 << 20, 0644, 0755, 0755}), std::nullopt);
  EXPECT_EQ(modeOf(target_ / "oblanto.app" / "bin" / "oblanto"), 0755u);
  EXPECT_EQ(modeOf(target_ / "oblanto.app" / "README"), 0644u);
}

TEST_F(SafeArchiveExtract, HostileArchivesAreRefusedWholeAndLeaveNothing) {
  struct Case {
    const char* what;
    std::string body;
  };
  // The first row puts a harmless ok.txt ahead of the bad entry, so a refusal midway must leave no
  // trace of earlier entries either.
  const Case cases[] = {
      {"a path out of the folder", "    add(t, 'ok.txt')\n    add(t, '../x')\n"},
      {"a path deeper and out", "    add(t, 'a/../../x')\n"},
      {"an absolute path", "    add(t, '/etc/x')\n"},
      {"a link, then a file through it", "    add(t, 'l', kind=tarfile.SYMTYPE, link='/tmp')\n    add(t, 'l/x')\n"},
      {"a hard link", "    add(t, 'f')\n    add(t, 'h', kind=tarfile.LNKTYPE, link='f')\n"},
      {"a device", "    add(t, 'd', kind=tarfile.CHRTYPE)\n"},
      {"a fifo", "    add(t, 'p', kind=tarfile.FIFOTYPE)\n"},
      {"the same file twice", "    add(t, 'f', b'1')\n    add(t, 'f', b'2')\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share one archive path. On the first pass there is nothing to remove, which
    // fs::remove does not treat as an error.
    fs::remove(archive_);
    pythonTar(archive_, c.body);
    EXPECT_NE(extractArchiveSafely(archive_, target_), std::nullopt);
    EXPECT_FALSE(fs::exists(target_));
    // Seen from out/fresh, both ../x and a/../../x resolve to out/x; the next line looks one
    // folder higher.
    EXPECT_FALSE(fs::exists(dir_ / "out" / "x"));
    EXPECT_FALSE(fs::exists(dir_ / "x"));
  }
}

TEST_F(SafeArchiveExtract, AnArchiveThatUnpacksPastTheCapIsRefused) {
  // 1 GiB of zeros packs into about a megabyte; read from /dev/zero, it never lands on disk.
  pythonTar(archive_, "    info = tarfile.TarInfo('zeros'); info.size = 1 << 30\n"
                      "    t.addfile(info, open('/dev/zero', 'rb'))\n");
  const auto refused = extractArchiveSafely(archive_, target_);
  // ASSERT stops the test on success, since the next line dereferences the optional.
  ASSERT_NE(refused, std::nullopt);
  EXPECT_NE(refused->find("more than"), std::string::npos) << *refused;
  EXPECT_FALSE(fs::exists(target_));
}

TEST_F(SafeArchiveExtract, CutAndForeignFilesAreRefused) {
  std::ofstream(archive_) << "this is no archive at all";
  EXPECT_NE(extractArchiveSafely(archive_, target_), std::nullopt);
  EXPECT_FALSE(fs::exists(target_));

  pythonTar(archive_, "    add(t, 'big', b'y' * 200000)\n");
  const auto size = fs::file_size(archive_);
  // The half that is kept still begins as a proper gzip stream, unlike the plain text above, so
  // the damage shows only once reading is under way.
  fs::resize_file(archive_, size / 2);
  EXPECT_NE(extractArchiveSafely(archive_, target_), std::nullopt);
  EXPECT_FALSE(fs::exists(target_));
}

TEST_F(SafeArchiveExtract, AnExistingTargetIsNeverWrittenInto) {
  pythonTar(archive_, "    add(t, 'f')\n");
  fs::create_directories(target_);
  std::ofstream(target_ / "keep") << "mine";
  // Here the target must survive the refusal, because it was there before the call.
  EXPECT_NE(extractArchiveSafely(archive_, target_), std::nullopt);
  EXPECT_EQ(readText(target_ / "keep"), "mine");
}

}  // namespace
}  // namespace oblanto
