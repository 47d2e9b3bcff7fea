#include <gtest/gtest.h>

#include <QGuiApplication>

// The player's main thread with a GUI application object, as the pictures of video frames want
// it; without a display it runs offscreen.
int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
