// The desktop lyrics window's cost per line: ShowLine of a 40-character Chinese line on a
// 1920 px wide window (drawing, input region and the push to the window), its parts
// alone, and the resident memory after 10,000 lines. Run it on an X server
// (DISPLAY set, QT_QPA_PLATFORM=xcb) to include the window system's input shape; without
// one it runs on Qt's offscreen platform.

#include "ui/lyrics/DesktopLyricsWindow.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vemro {
namespace {

const std::string kLines[2] = {
    "我们在风里奔跑追逐着远方的光芒直到黄昏落在肩膀上才发现时间早已悄悄溜走了呀啊啊啊",
    "那些年轻时的梦想像一颗颗星星在夜空里闪烁着不肯熄灭的温柔光亮陪我们走过每一天每年"};

QGuiApplication& App() {
  static int Argc = 1;
  static char Name[] = "bench_display";
  static char* Argv[] = {Name, nullptr};
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication Instance(Argc, Argv);
  return Instance;
}

// A window 1920 px wide, shown, whatever the screen.
TDesktopLyricsWindow& Window() {
  App();
  static TDesktopLyricsWindow Instance;
  static bool Placed = [] {
    Instance.setGeometry(0, 0, 1920, TDesktopLyricsWindow::kHeight);
    Instance.SetLyricsShown(true);
    return true;
  }();
  (void)Placed;
  return Instance;
}

long ResidentKb() {
  std::ifstream Status("/proc/self/status");
  for (std::string Line; std::getline(Status, Line);)
    if (Line.rfind("VmRSS:", 0) == 0) return std::atol(Line.c_str() + 6);
  return -1;
}

void BM_ShowLine40Chinese1920(benchmark::State& State) {
  TDesktopLyricsWindow& W = Window();
  int K = 0;
  for (auto _ : State) {
    W.ShowLine(kLines[K ^= 1]);
    // What was pushed reaches the window system before the next line.
    QCoreApplication::processEvents();
  }
  State.SetLabel(QGuiApplication::platformName().toStdString());
}
BENCHMARK(BM_ShowLine40Chinese1920)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawLyricLineOnly(benchmark::State& State) {
  App();
  TLyricLook Look;
  Look.Family = LyricFontFamily();
  int K = 0;
  for (auto _ : State)
    benchmark::DoNotOptimize(
        DrawLyricLine(QString::fromStdString(kLines[K ^= 1]), {1920, 92}, 1, Look));
}
BENCHMARK(BM_DrawLyricLineOnly)->Unit(benchmark::kMillisecond);

void BM_OpaqueRectsOnly(benchmark::State& State) {
  App();
  TLyricLook Look;
  Look.Family = LyricFontFamily();
  const QImage Image = DrawLyricLine(QString::fromStdString(kLines[0]), {1920, 92}, 1, Look);
  for (auto _ : State) benchmark::DoNotOptimize(OpaqueRects(Image));
  State.counters["rects"] = double(OpaqueRects(Image).size());
}
BENCHMARK(BM_OpaqueRectsOnly)->Unit(benchmark::kMillisecond);

// 10,000 different lines in a row: the resident memory after them beside after the first 100.
void BM_ResidentAfter10000Lines(benchmark::State& State) {
  TDesktopLyricsWindow& W = Window();
  for (auto _ : State) {
    long After100 = 0;
    for (int K = 1; K <= 10000; ++K) {
      W.ShowLine(kLines[K & 1].substr(0, 60) + " " + std::to_string(K));
      QCoreApplication::processEvents();
      if (K == 100) After100 = ResidentKb();
    }
    State.counters["rss_after_100_kb"] = double(After100);
    State.counters["rss_after_10000_kb"] = double(ResidentKb());
  }
}
BENCHMARK(BM_ResidentAfter10000Lines)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vemro

BENCHMARK_MAIN();
