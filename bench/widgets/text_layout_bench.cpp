// What a slide waits for when a text element is far too long: the cut the text models make and
// the layout of what is left, at the width and font size of a full-screen 1080p text, for a word
// of 1 MB without a break, an ordinary text of 1 MB, and an HTML text of 30 MB (one attribute).
// Target: each within a frame's budget at 60 Hz (16.7 ms); the ratio to it is printed. The
// uncut layout of a 64,000-letter word is printed as the reference the cut avoids.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <chrono>
#include <cstdio>
#include <string>

#include "widgets/text/html_text_import.h"
#include "widgets/text/model/text_cut.h"

namespace oblanto {
namespace {

constexpr double kDesignWidth = 1920;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

std::string word(std::size_t bytes) {
  std::string s(bytes, 'a');
  for (std::size_t i = 0; i < bytes; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

std::string prose(std::size_t bytes) {
  std::string s = word(bytes);
  for (std::size_t i = 7; i < bytes; i += 8) s[i] = ' ';
  return s;
}

// The text component's layout: wrapped at the component's width, as its Text item does.
int layOut(const QString& text) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(96);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(kDesignWidth);
    ++lines;
  }
  layout.endLayout();
  return lines;
}

void cutText(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    const auto cut = cutAfterCharacters(text, kLongestLaidOutText);
    benchmark::DoNotOptimize(layOut(QString::fromStdString(cut ? *cut : text)));
  }
}

void BM_TextWordOf1MB(benchmark::State& state) { cutText(state, word(1 << 20)); }
void BM_TextProseOf1MB(benchmark::State& state) { cutText(state, prose(1 << 20)); }

void BM_HtmlAttributeOf30MB(benchmark::State& state) {
  const std::string html = "<p title=\"" + word(30 << 20) + "\">" + prose(64 << 10) + "</p>";
  for (auto _ : state) {
    const auto cut = cutToBytes(html, kLongestHtmlText);
    auto doc = importHtmlText(cut ? *cut : html, kDesignWidth);
    if (doc->characterCount() - 1 > static_cast<int>(kLongestLaidOutText)) {
      QTextCursor end(doc.get());
      end.setPosition(static_cast<int>(kLongestLaidOutText));
      end.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
      end.removeSelectedText();
    }
    doc->setTextWidth(kDesignWidth);
    benchmark::DoNotOptimize(doc->documentLayout()->documentSize());
  }
}

void BM_ReferenceUncutWordOf64000(benchmark::State& state) {
  const QString text = QString::fromStdString(word(64000));
  for (auto _ : state) benchmark::DoNotOptimize(layOut(text));
}

BENCHMARK(BM_TextWordOf1MB)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TextProseOf1MB)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_HtmlAttributeOf30MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReferenceUncutWordOf64000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prints each run's time per iteration as a ratio to the frame budget.
class BudgetReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const double ms = run.GetAdjustedRealTime();  // in the run's unit, milliseconds
      std::printf("%-32s %9.2f ms = %6.2f x the frame budget of %.1f ms\n", run.benchmark_name().c_str(), ms,
                  ms / kFrameBudgetMs, kFrameBudgetMs);
    }
  }
};

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  oblanto::BudgetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
