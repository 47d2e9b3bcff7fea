#include <gtest/gtest.h>

#include <QUdpSocket>

#include <chrono>
#include <thread>

#include "groups/datagram_arrival.h"

namespace oblanto {
namespace {

// A real datagram over loopback read some time after it came: the kernel's stamp gives its wait.
TEST(DatagramArrivalTest, TheWaitOfADatagramReadLateIsItsAge) {
  QUdpSocket receiver;
  ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
  stampDatagramArrivals(receiver.socketDescriptor());
  EXPECT_FALSE(lastDatagramAge(receiver.socketDescriptor())) << "nothing read yet";
  EXPECT_FALSE(lastDatagramAge(-1));
  QUdpSocket sender;
  char bytes[8];
  auto readAfter = [&](int waitMs) -> std::optional<double> {
    if (sender.writeDatagram("tc", 2, QHostAddress::LocalHost, receiver.localPort()) != 2) return std::nullopt;
    if (!receiver.waitForReadyRead(20000)) return std::nullopt;
    // The main thread busy elsewhere before it reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    if (receiver.readDatagram(bytes, sizeof bytes) != 2) return std::nullopt;
    return lastDatagramAge(receiver.socketDescriptor());
  };
  // The kernel switches its stamps on a moment after it was asked (a deferred work): until then
  // it gives the time of the asking.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (readAfter(20).value_or(0) < 0.015 && std::chrono::steady_clock::now() < deadline) {
  }
  for (int wait : {0, 150}) {
    SCOPED_TRACE(wait);
    const std::optional<double> age = readAfter(wait);
    ASSERT_TRUE(age);
    EXPECT_GE(*age, wait / 1000.0 - 0.001);
    EXPECT_LT(*age, wait / 1000.0 + 5.0);  // a loaded machine may be slow to come back
  }
}

}  // namespace
}  // namespace oblanto
