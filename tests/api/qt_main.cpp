#include <gtest/gtest.h>

#include <QCoreApplication>

// The main thread of these tests is the player's main thread: the routes hop onto it.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
