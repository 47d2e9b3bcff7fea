#include <gtest/gtest.h>

#include <QGuiApplication>

// Image decoding and video playback want a GUI application object.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
