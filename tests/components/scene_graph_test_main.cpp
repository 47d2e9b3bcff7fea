#include <gtest/gtest.h>

#include <QGuiApplication>

// Views are drawn by the scene graph on the GUI thread (the basic render loop), so that a test
// that steps animation time draws each step: on the private X server when the test runs under it,
// offscreen otherwise (also while the test runner lists the cases).
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  qputenv("QSG_RENDER_LOOP", "basic");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
