#include <gtest/gtest.h>

#include <QCoreApplication>

// The serial ports and the web calls want an application object and its event loop.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
