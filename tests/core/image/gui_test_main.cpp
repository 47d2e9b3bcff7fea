#include <gtest/gtest.h>

#include <QGuiApplication>

// Image decoding and video playback want a GUI application object; without a display (also when
// the test runner lists the cases) it runs offscreen.
int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
