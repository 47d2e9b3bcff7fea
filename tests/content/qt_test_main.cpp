#include <gtest/gtest.h>

#include <QCoreApplication>

// The content services use Qt Network, which wants an application object.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
