/*
 * Runs lpstat to learn of a default printer, waiting for it on the calling thread, and lp to
 * print, on a pool thread. An exception from either tool's run becomes false.
 */
#include "platform/printing/page_printer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include "base/logging/log.h"
#include "platform/process/hb_process_helper.h"
#include "platform/process/tool_paths.h"

namespace oblanto {

bool CupsPagePrinter::hasDefaultPrinter() {
  try {
    // "system default destination: NAME", or "no system default destination" (exit 0 or 1).
    const auto out = HBProcessHelper::executeCommand(ToolPaths::path(Tool::lpstat), {"-d"});
    // The colon tells the two answers apart: "no system default destination" has none.
    return out && out->find("system default destination:") != std::string::npos;
  } catch (const std::exception&) {
    return false;
  }
}

void CupsPagePrinter::print(const std::filesystem::path& pdf, const std::string& title, Done done) {
  QPointer<QObject> receiver(QCoreApplication::instance());
  QThreadPool::globalInstance()->start([pdf, title, done = std::move(done), receiver] {
    bool printed = false;
    try {
      HBProcessHelper::executeCommand(ToolPaths::path(Tool::lp), {"-t", title, "--", pdf.string()});
      // Reached only when lp ended with exit code 0.
      printed = true;
    } catch (const std::exception& e) {
      LOG_ERROR("printing failed: {}", e.what());
    }
    std::error_code ignored;
    // The file goes after a failed run too, so a caller cannot print it again.
    std::filesystem::remove(pdf, ignored);
    if (receiver)
      QMetaObject::invokeMethod(
          receiver.data(),
          [done, printed] {
            if (done) done(printed);
          },
          Qt::QueuedConnection);
  });
}

}  // namespace oblanto
