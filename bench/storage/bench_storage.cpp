// Saving and loading a 10,000-entry playlist and reading the settings at start, beside the
// bare costs underneath them: libxml2 parsing the same file, and writing its bytes atomically.

#include "ScopedEnv.h"
#include "TempDir.h"
#include "app/Settings.h"
#include "base/SafeFiles.h"
#include "storage/PlaylistFile.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <string>

namespace {

using namespace vemro;

// Entry count shared by the save, the load and the last index read back, Entries - 1.
constexpr int Entries = 10000;

std::string EntryTitle(int I) {
  return "\xE6\xAD\x8C\xE6\x9B\xB2 " + std::to_string(I) + " Song title";
}

// Writes Entries items to File, replacing PlayerList each time; with I / 12 as the folder number,
// twelve entries share an album, so entry 25 lands in "Album 2/25.mp3".
void SavePlaylist(const std::string& File) {
  TPlaylistFile List(File, "DefaultList");
  List.ClearList("PlayerList");
  for (int I = 0; I < Entries; ++I)
    List.AddItem(
        "PlayerList/LIST", EntryTitle(I), "\xE6\xAD\x8C\xE6\x89\x8B Artist", "0",
        "/home/user/Music/Album " + std::to_string(I / 12) + "/" + std::to_string(I) + ".mp3", 0);
  List.Save();
}

void BM_SavePlaylist10k(benchmark::State& State) {
  test::TTempDir Dir;
  const std::string File = Dir.File("Default.pls");
  for (auto _ : State) SavePlaylist(File);
}
BENCHMARK(BM_SavePlaylist10k)->Unit(benchmark::kMillisecond);

void BM_LoadPlaylist10k(benchmark::State& State) {
  test::TTempDir Dir;
  const std::string File = Dir.File("Default.pls");
  // Saved once before the loop, so only loading is timed.
  SavePlaylist(File);
  for (auto _ : State) {
    TPlaylistFile List(File, "DefaultList");
    List.LoadItems("PlayerList");
    // Reading the last entry keeps the load from being optimized away.
    benchmark::DoNotOptimize(List.Items(Entries - 1));
  }
}
BENCHMARK(BM_LoadPlaylist10k)->Unit(benchmark::kMillisecond);

void BM_PeerLibxmlParse10k(benchmark::State& State) {
  test::TTempDir Dir;
  const std::string File = Dir.File("Default.pls");
  SavePlaylist(File);
  // Each parsed document is freed inside the loop, so its release is part of every sample.
  for (auto _ : State) xmlFreeDoc(xmlReadFile(File.c_str(), nullptr, XML_PARSE_NOBLANKS));
}
BENCHMARK(BM_PeerLibxmlParse10k)->Unit(benchmark::kMillisecond);

void BM_PeerWriteAtomically10k(benchmark::State& State) {
  test::TTempDir Dir;
  const std::string File = Dir.File("Default.pls");
  SavePlaylist(File);
  // The bytes are read once, so each sample is only the atomic write of the same content.
  const std::string Bytes = test::ReadFileBytes(File);
  for (auto _ : State) WriteFileAtomically(File, Bytes);
}
BENCHMARK(BM_PeerWriteAtomically10k)->Unit(benchmark::kMillisecond);

void BM_ReadSettings(benchmark::State& State) {
  test::TTempDir Home;
  // Both variables point into the temporary home for the benchmark's duration, so the settings and
  // the rewrite each reading causes stay out of the real home.
  const test::TScopedEnv HomeEnv("HOME", Home.Path().string());
  const test::TScopedEnv ConfigEnv("XDG_CONFIG_HOME", Home.File(".config"));
  const std::string Data = Home.File("Documents/vemro/");
  // Starts from what ReadSettings returns for the empty folder, changes Volume and saves, so every
  // timed reading finds a written file.
  TSettings Saved = ReadSettings(Data);
  Saved.Volume = 40;
  SaveSettings(Data,
               Saved);  // a full file; AutoRun on, so every reading rewrites the autostart entry
  for (auto _ : State) benchmark::DoNotOptimize(ReadSettings(Data));
}
BENCHMARK(BM_ReadSettings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
