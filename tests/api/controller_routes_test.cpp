// What a controller answers its peers and its own views, as a table over a media folder on disk:
// who may call, the media file whole, in part or as a still, the choice of the peer screen and
// its container, and the settings view.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "api_fixture.h"

namespace oblanto::testing {
namespace {

using ::testing::ElementsAreArray;

// Settings for the controller role with the general switch left off, so the rows also show that
// these routes answer by role and not by `enabled`. With the empty default secret a row needs no
// `authorization`; rows passing a secret expect 401 until the caller shows it.
ApiSettingsValues controller(std::string secret = "") {
  return ApiSettingsValues{.enabled = false, .flingoType = "controller", .peerSecret = std::move(secret)};
}

// One row of the table: the request, the state of the player behind it, and the answer expected.
// The rows use designated initializers, which C++ accepts in declaration order only, so a new
// field must be named in that same order by each row that sets it. Fields left out keep the
// defaults here: a GET from loopback, by a controller with its library loaded, answered with 200.
struct ControllerCase {
  const char* name;
  std::string method = "GET";
  std::string target{};
  std::string body{};
  std::string caller = "127.0.0.1";
  std::optional<std::string> host = "127.0.0.1:8005";
  std::optional<std::string> authorization{};
  std::optional<std::string> range{};
  ApiSettingsValues settings = controller();
  bool libraryLoaded = true;
  // What the player returns when asked for a still of a video. Unset stands for a video without
  // one, where the preview falls back to the file itself.
  std::optional<std::string> still{};
  // Expected.
  int status = 200;
  // The calls the player must have recorded, complete and in order. An empty list is an
  // expectation too: the request was turned away before it reached the player.
  std::vector<std::string> calls{};
  // The part of a file streamed ("clip.mp4 0+1000"), or the bytes answered.
  std::optional<std::string> file{};
  // The exact bytes expected, compared when a row sets them. The underscore keeps it apart from
  // `body`, which is what the request sends.
  std::optional<std::string> body_{};
  // Headers that must be among those answered; further ones do not fail the row. Content-Type is
  // listed here as well, though the test looks it up in another place.
  std::vector<std::pair<std::string, std::string>> headers{};
};

constexpr std::uint64_t kClipSize = 1000;

// Status and calls are to be read together, since the same 404 can come from different stages. An
// id with a slash or two dots gets 404 with no call, so it is refused on its form alone. An
// unknown id gets 404 after `mediaFile`, so the player was asked and had nothing. A record that
// exists but has no folder, or whose file is gone, gives 500 instead, while one leading out of the
// folder gives 404.
std::vector<ControllerCase> controllerCases() {
  // Expected on a whole file, on a part and on a still alike.
  const std::pair<std::string, std::string> ranges{"Accept-Ranges", "bytes"};
  return {
      // Who may call.
      {.name = "every word answers 404 off the controller role",
       .target = "/getmedia?content=cg&media=v1",
       .settings = ApiSettingsValues{.enabled = true, .flingoType = "actor"},
       .status = 404},
      {.name = "flingoselection off the role", .target = "/flingoselection?name=Box", .settings = {}, .status = 404},
      {.name = "listflingotargets off the role",
       .target = "/listflingotargets?x=1",
       .settings = ApiSettingsValues{.flingoType = "actor"},
       .status = 404},
      {.name = "a discovered screen at its address",
       .target = "/getmedia?content=cg&media=v1",
       .caller = "10.1.0.7",
       .host = "10.1.0.2:8005",
       .calls = {"mediaFile cg v1"},
       .file = "clip.mp4 0+1000"},
      {.name = "another host of the subnets is refused",
       .target = "/getmedia?content=cg&media=v1",
       .caller = "10.1.0.9",
       .host = "10.1.0.2:8005",
       .status = 403},
      {.name = "a host off the subnets is refused",
       .target = "/listflingotargets?x=1",
       .caller = "192.0.2.4",
       .host = "10.1.0.2:8005",
       .status = 403},
      {.name = "the loopback naming another host is refused",
       .target = "/getmedia?content=cg&media=v1",
       .host = "evil.example:8005",
       .status = 403},
      {.name = "with a peer secret a screen without it gets 401",
       .target = "/getmedia?content=cg&media=v1",
       .caller = "10.1.0.7",
       .host = "10.1.0.2:8005",
       .settings = controller("S3cret"),
       .status = 401,
       .headers = {{"WWW-Authenticate", "Bearer"}}},
      {.name = "with a peer secret a screen showing it is served",
       .target = "/getmedia?content=cg&media=v1",
       .caller = "10.1.0.7",
       .host = "10.1.0.2:8005",
       .authorization = "Bearer S3cret",
       .settings = controller("S3cret"),
       .calls = {"mediaFile cg v1"},
       .file = "clip.mp4 0+1000"},
      {.name = "with a peer secret a local caller needs it too",
       .target = "/listflingotargets?x=1",
       .settings = controller("S3cret"),
       .status = 401},
      // getmedia.
      {.name = "whole file",
       .target = "/getmedia?content=cg&media=v1",
       .calls = {"mediaFile cg v1"},
       .file = "clip.mp4 0+1000",
       .headers = {ranges, {"Content-Type", "video/mp4"}}},
      {.name = "first 100 bytes",
       .target = "/getmedia?content=cg&media=v1",
       .range = "bytes=0-99",
       .status = 206,
       .calls = {"mediaFile cg v1"},
       .file = "clip.mp4 0+100",
       .headers = {ranges, {"Content-Range", "bytes 0-99/1000"}}},
      {.name = "from byte 100 on",
       .target = "/getmedia?content=cg&media=v1",
       .range = "bytes=100-",
       .status = 206,
       .calls = {"mediaFile cg v1"},
       .file = "clip.mp4 100+900",
       .headers = {{"Content-Range", "bytes 100-999/1000"}}},
      {.name = "a range past the end",
       .target = "/getmedia?content=cg&media=v1",
       .range = "bytes=99999999-",
       .status = 416,
       .calls = {"mediaFile cg v1"},
       .headers = {{"Content-Range", "bytes */1000"}}},
      {.name = "preview of a video is its still",
       .target = "/getmedia?content=cg&media=v1&type=preview",
       .still = "JPEGBYTES",
       .calls = {"mediaFile cg v1", "videoStill clip.mp4 0.5"},
       .body_ = "JPEGBYTES",
       .headers = {ranges, {"Content-Type", "image/jpeg"}}},
      {.name = "preview without a still is the file",
       .target = "/getmedia?content=cg&media=v1&type=preview",
       .calls = {"mediaFile cg v1", "videoStill clip.mp4 0.5"},
       .file = "clip.mp4 0+1000"},
      {.name = "preview of a picture is the picture",
       .target = "/getmedia?content=cg&media=p1&type=preview",
       .still = "JPEGBYTES",
       .calls = {"mediaFile cg p1"},
       .file = "pic.jpg 0+4",
       .headers = {{"Content-Type", "image/jpeg"}}},
      {.name = "another type is the file",
       .target = "/getmedia?content=cg&media=v1&type=Preview",
       .still = "JPEGBYTES",
       .calls = {"mediaFile cg v1"},
       .file = "clip.mp4 0+1000"},
      {.name = "unknown media",
       .target = "/getmedia?content=cg&media=nope",
       .status = 404,
       .calls = {"mediaFile cg nope"}},
      {.name = "media of another folder",
       .target = "/getmedia?content=other&media=v1",
       .status = 404,
       .calls = {"mediaFile other v1"}},
      {.name = "no group loaded",
       .target = "/getmedia?content=cg&media=v1",
       .libraryLoaded = false,
       .status = 404,
       .calls = {"mediaFile cg v1"}},
      {.name = "without media", .target = "/getmedia?content=cg", .status = 400},
      {.name = "without content", .target = "/getmedia?media=v1", .status = 400},
      {.name = "media as a number",
       .method = "POST",
       .target = "/getmedia",
       .body = R"({"content":"cg","media":1})",
       .status = 400},
      {.name = "content climbing out", .target = "/getmedia?content=../../etc&media=v1", .status = 404},
      {.name = "media with a slash", .target = "/getmedia?content=cg&media=a%2Fb", .status = 404},
      {.name = "media with two dots", .target = "/getmedia?content=cg&media=..", .status = 404},
      {.name = "a record whose path is missing",
       .target = "/getmedia?content=cg&media=nopath",
       .status = 500,
       .calls = {"mediaFile cg nopath"}},
      {.name = "a record whose file is gone",
       .target = "/getmedia?content=cg&media=gone",
       .status = 500,
       .calls = {"mediaFile cg gone"}},
      {.name = "a record naming a file outside",
       .target = "/getmedia?content=cg&media=escape",
       .status = 404,
       .calls = {"mediaFile cg escape"}},
      {.name = "a record naming a link out of the folder",
       .target = "/getmedia?content=cg&media=link",
       .status = 404,
       .calls = {"mediaFile cg link"}},
      {.name = "a record naming a link inside the folder",
       .target = "/getmedia?content=cg&media=inner",
       .calls = {"mediaFile cg inner"},
       .file = "clip.mp4 0+1000"},
      // flingoselection.
      {.name = "a discovered screen is selected",
       .target = "/flingoselection?ip=10.1.0.7",
       .calls = {"selectScreen 10.1.0.7 listed"}},
      {.name = "an address of the subnets no screen has",
       .target = "/flingoselection?ip=10.1.0.8",
       .calls = {"selectScreen 10.1.0.8 unlisted"}},
      {.name = "an address off the subnets",
       .target = "/flingoselection?ip=10.9.9.9",
       .status = 400,
       .calls = {"selectScreen 10.9.9.9 refused"}},
      {.name = "a host name",
       .target = "/flingoselection?ip=example.org",
       .status = 400,
       .calls = {"selectScreen example.org refused"}},
      {.name = "a refused address leaves the container",
       .target = "/flingoselection?ip=10.9.9.9&name=Box",
       .status = 400,
       .calls = {"selectScreen 10.9.9.9 refused"}},
      {.name = "only the container", .target = "/flingoselection?name=Box", .calls = {"selectContainer Box"}},
      {.name = "screen and container",
       .method = "POST",
       .target = "/flingoselection",
       .body = R"({"ip":"10.1.0.7","name":"Box"})",
       .calls = {"selectScreen 10.1.0.7 listed", "selectContainer Box"}},
      {.name = "neither key", .target = "/flingoselection?x=1", .status = 400},
      {.name = "both keys as numbers",
       .method = "POST",
       .target = "/flingoselection",
       .body = R"({"ip":10,"name":2})",
       .status = 400},
      // listflingotargets.
      {.name = "listflingotargets opens the choice", .target = "/listflingotargets?x=1", .calls = {"openTargets"}},
  };
}

// Each row gets its own fixture object, and with it a newly built home and media folder, so no row
// sees files or settings left by another.
class ControllerRoutes : public ::testing::TestWithParam<ControllerCase> {
 protected:
  // A group's media folder: a 1000-byte clip, a picture, a link to each side of the folder.
  void SetUp() override {
    // The folder name "cg" is also the content id in the targets and the first half of the keys in
    // `records()`; the three have to agree.
    media_ = home_.path() / "content" / "cg" / "media";
    std::filesystem::create_directories(media_);
    std::ofstream(media_ / "clip.mp4", std::ios::binary) << std::string(kClipSize, 'v');
    // None of the four bytes is zero, so the whole literal reaches the file, and the picture row
    // can expect "pic.jpg 0+4".
    std::ofstream(media_ / "pic.jpg", std::ios::binary) << "\xFF\xD8\xFF\xE0";
    // Two levels above the media folder, exactly where "../../secret.txt" leads. Because the file
    // really exists, the 404 of the escape and link rows comes from its place and not from a
    // missing file, which would give 500.
    std::ofstream(home_.path() / "content" / "secret.txt") << "not for peers";
    // A relative link target is resolved from the folder holding the link, not from the working
    // directory, so this one ends at content/secret.txt and the next one at the clip beside it.
    std::filesystem::create_symlink("../../secret.txt", media_ / "out.mp4");
    std::filesystem::create_symlink("clip.mp4", media_ / "in.mp4");
  }

  // The library the player answers from, keyed by content id and media id with a slash between.
  // Each record holds the folder, the file name and a flag set for the picture alone, the one
  // preview row where no still is asked for. It copies `media_`, so it is of use only after
  // `SetUp`.
  std::map<std::string, MediaFileRecord> records() const {
    return {{"cg/v1", {media_, "clip.mp4", false}},
            {"cg/p1", {media_, "pic.jpg", true}},
            {"cg/nopath", {std::nullopt, "clip.mp4", false}},
            {"cg/gone", {media_, "missing.mp4", false}},
            {"cg/escape", {media_, "../../secret.txt", false}},
            {"cg/link", {media_, "out.mp4", false}},
            {"cg/inner", {media_, "in.mp4", false}}};
  }

  ApiHome home_;
  std::filesystem::path media_;
};

// Runs one row without a socket: the service is built but not started, and `answer` is called
// directly with a request put together by hand. The caller's address can therefore be any the row
// names.
TEST_P(ControllerRoutes, Answer) {
  const ControllerCase& c = GetParam();
  // Written before the service is built, so the row's settings are in place whenever they are
  // read.
  home_.write(c.settings);
  RecordingApiPlayer player;
  // Otherwise the library stays empty, and even the valid id "v1" must end in 404 after the player
  // was asked.
  if (c.libraryLoaded) player.mediaRecords = records();
  player.stillAnswer = c.still;
  player.screens = {"10.1.0.7"};
  const std::vector<IpSubnet> subnets{*parseIpSubnet("10.1.0.2/24")};
  WebService service(
      WebService::Options{.port = 8005, .address = "127.0.0.1", .ownSubnets = [subnets] { return subnets; }}, player);
  ApiRequest request;
  request.method = c.method;
  // Splits at the first question mark: "/getmedia?content=cg" gives the path "/getmedia" and the
  // query "content=cg". Without one, `substr` takes the whole target as path and the query stays
  // as it was built. Nothing is decoded here, so "a%2Fb" reaches the service still encoded.
  const std::size_t question = c.target.find('?');
  request.path = c.target.substr(0, question);
  if (question != std::string::npos) request.query = c.target.substr(question + 1);
  request.body = c.body;
  request.remoteHost = c.caller;
  request.host = c.host;
  request.authorization = c.authorization;
  request.range = c.range;

  const ApiResponse response = service.answer(request);

  EXPECT_EQ(response.status, c.status);
  EXPECT_THAT(player.calls(), ElementsAreArray(c.calls));
  if (c.file) {
    // An assertion and not an expectation, because the lines below dereference the file and must
    // not run without one.
    ASSERT_TRUE(response.file.has_value());
    // Joins name, offset and length into the form of the table. "bytes=100-" on the clip has
    // offset 100 and length 1000 - 100 = 900, hence "clip.mp4 100+900". The row with the inner
    // link expects "clip.mp4" too, so the path answered must be the link's target.
    EXPECT_EQ(response.file->path.filename().string() + " " + std::to_string(response.file->offset) + "+" +
                  std::to_string(response.file->length),
              *c.file);
    // Served only from the folder itself, whatever name led there.
    EXPECT_EQ(response.file->path.parent_path(), std::filesystem::canonical(media_));
  } else {
    // A still, a refusal and a selection must not carry a file beside their own answer.
    EXPECT_FALSE(response.file.has_value());
  }
  if (c.body_) {
    EXPECT_EQ(response.body, *c.body_);
  }
  // Holds for each refusal in the table, including 416, which tells the size in a header and not
  // in a body.
  if (c.status >= 400) {
    EXPECT_TRUE(response.body.empty());
  }
  for (const auto& header : c.headers) {
    // The response keeps its content type in a field of its own, so it is not searched for among
    // the headers.
    if (header.first == "Content-Type") {
      EXPECT_EQ(response.contentType, header.second);
    } else {
      EXPECT_THAT(response.headers, ::testing::Contains(header));
    }
  }
}

// GoogleTest takes only letters, digits and underscores in these names, so "first 100 bytes"
// becomes "first_100_bytes". The results must also be unique: two rows whose names differ in
// punctuation alone would collide.
INSTANTIATE_TEST_SUITE_P(Table, ControllerRoutes, ::testing::ValuesIn(controllerCases()),
                         [](const ::testing::TestParamInfo<ControllerCase>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace
}  // namespace oblanto::testing
