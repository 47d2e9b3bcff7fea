#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/network/answer_length.h"
#include "platform/network/file_download.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Answers each request in one write and then ends the connection: /whole with its whole body,
// /cut with the headers of a million bytes and the first 110 of them.
class OneWriteServer {
 public:
  OneWriteServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      QTcpSocket* socket = server_.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
        const QByteArray request = socket->readAll();
        const bool cut = request.startsWith("GET /cut ");
        const QByteArray body = cut ? QByteArray(110, 'c') : QByteArray("the whole body");
        const QByteArray length = cut ? QByteArray("1000000") : QByteArray::number(body.size());
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + body);
        socket->flush();
        socket->disconnectFromHost();
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
  }
  std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path; }

 private:
  QTcpServer server_;
};

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A reply whose header announces a length, as the network library hands it over.
class AnnouncedReply : public QNetworkReply {
 public:
  explicit AnnouncedReply(const QVariant& length) {
    if (length.isValid()) setHeader(QNetworkRequest::ContentLengthHeader, length);
    open(QIODevice::ReadOnly);
  }
  void abort() override {}

 protected:
  qint64 readData(char*, qint64) override { return -1; }
};

TEST(AnnouncedLength, ABodyShortOfTheAnnouncedLengthIsCut) {
  struct Case {
    QVariant announced;
    std::uint64_t received;
    std::optional<std::string> why;
  };
  const Case cases[] = {
      {QVariant(qlonglong{1000000}), 110, "the answer was cut short: 110 of 1000000 bytes"},
      {QVariant(qlonglong{1000000}), 0, "the answer was cut short: 0 of 1000000 bytes"},
      {QVariant(qlonglong{1000000}), 1000000, std::nullopt},
      {QVariant(qlonglong{0}), 0, std::nullopt},
      {QVariant(), 110, std::nullopt},  // no length announced (or a compressed answer Qt unpacked)
  };
  for (const Case& c : cases) {
    const AnnouncedReply reply(c.announced);
    EXPECT_EQ(cutShortOfAnnouncedLength(reply, c.received), c.why)
        << c.announced.toString().toStdString() << " " << c.received;
  }
}

// Qt Network ended most such replies without an error, as if the body were whole (125 of 200 in a
// release build); each must fail whichever way the reply ends.
TEST(FileDownload, AnAnswerCutShortOfItsLengthFailsAndLeavesNoFile) {
  OneWriteServer server;
  testing::TempDir dir;
  const fs::path file = dir.path() / "release.tbz";
  for (int i = 0; i < 20; ++i) {
    const FileDownloadOutcome outcome = downloadToFile(server.url("/cut"), file, 10s, 1u << 30);
    ASSERT_TRUE(outcome.error) << "try " << i;
    EXPECT_FALSE(fs::exists(file)) << "try " << i;
  }
  const FileDownloadOutcome whole = downloadToFile(server.url("/whole"), file, 10s, 1u << 30);
  EXPECT_FALSE(whole.error) << *whole.error;
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(readFile(file), "the whole body");
}

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
