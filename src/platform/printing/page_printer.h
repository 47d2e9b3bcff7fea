#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace oblanto {

// Prints a PDF file on the system's default printer.
class PagePrinter {
 public:
  using Done = std::function<void(bool printed)>;
  virtual ~PagePrinter() = default;
  // False when the system names no default printer.
  virtual bool hasDefaultPrinter() = 0;
  // Hands the file to the printer off the calling thread and removes it then; `done` runs on the
  // main thread.
  virtual void print(const std::filesystem::path& pdf, const std::string& title, Done done) = 0;
};

// CUPS through lpstat and lp, each run with an argument list.
class CupsPagePrinter final : public PagePrinter {
 public:
  bool hasDefaultPrinter() override;
  void print(const std::filesystem::path& pdf, const std::string& title, Done done) override;
};

}  // namespace oblanto
