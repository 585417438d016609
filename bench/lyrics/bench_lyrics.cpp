// Lyrics: parsing a long LRC text and finding a song's file in a large lyrics folder,
// each beside the floor it cannot beat (a scan of the same bytes, a bare listing of
// the same folder).
#include "TempDir.h"
#include "base/TextEncoding.h"
#include "lyrics/LyricFiles.h"
#include "lyrics/LyricStore.h"
#include "lyrics/SongNames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

namespace {

std::string LongLrc(int Lines) {
  std::string Text = "[ti:长歌]\r\n[ar:乐队]\r\n[al:专辑]\r\n[offset:0]\r\n";
  char Tag[32];
  for (int K = 0; K < Lines; ++K) {
    std::snprintf(Tag, sizeof(Tag), "[%02d:%02d.%03d]", K / 600, (K / 10) % 60, (K % 10) * 100);
    Text += Tag;
    Text += (K % 3 == 0) ? "我们一起唱这首歌 line " : "And the words go on and on ";
    Text += std::to_string(K) + "\r\n";
  }
  return Text;
}

void BM_ParseLrc2000Lines(benchmark::State& State) {
  const std::string Text = LongLrc(2000);
  vemro::TLyricStore Store;  // the program keeps one store for its whole run
  for (auto _ : State) {
    Store.LoadText(Text);
    benchmark::DoNotOptimize(Store.Lyric().Count());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Text.size()));
}
BENCHMARK(BM_ParseLrc2000Lines)->Unit(benchmark::kMicrosecond);

// The bytes of a lyrics file as read from disk, decoded and then loaded: UTF-8 (checked
// and taken as it is), and GB18030 (UTF-8 refused, not UTF-16, the detector asked,
// then converted).
void DecodeAndParse(benchmark::State& State, const std::string& Bytes) {
  vemro::TLyricStore Store;
  for (auto _ : State) {
    Store.LoadText(vemro::NormalizeLrcText(vemro::DecodeLyricBytes(Bytes)));
    benchmark::DoNotOptimize(Store.Lyric().Count());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Bytes.size()));
}

void BM_DecodeAndParseUtf8File2000Lines(benchmark::State& State) {
  DecodeAndParse(State, LongLrc(2000));
}
BENCHMARK(BM_DecodeAndParseUtf8File2000Lines)->Unit(benchmark::kMicrosecond);

void BM_DecodeAndParseGb18030File2000Lines(benchmark::State& State) {
  DecodeAndParse(State, vemro::Utf8ToGb18030(LongLrc(2000)));
}
BENCHMARK(BM_DecodeAndParseGb18030File2000Lines)->Unit(benchmark::kMicrosecond);

// Not an LRC text: 200 KB of "[ti:" that never closes, as a misnamed file might hold.
void BM_ParseUnclosedTags200KB(benchmark::State& State) {
  std::string Text;
  while (Text.size() < 200000) Text += "[ti:";
  vemro::TLyricStore Store;
  for (auto _ : State) {
    Store.LoadText(Text);
    benchmark::DoNotOptimize(Store.Lyric().Count());
  }
}
BENCHMARK(BM_ParseUnclosedTags200KB)->Unit(benchmark::kMillisecond);

void BM_ScanSameBytesForBrackets(benchmark::State& State) {
  const std::string Text = LongLrc(2000);
  for (auto _ : State) benchmark::DoNotOptimize(std::count(Text.begin(), Text.end(), '['));
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Text.size()));
}
BENCHMARK(BM_ScanSameBytesForBrackets)->Unit(benchmark::kMicrosecond);

void BM_WalkStore2000Lines(benchmark::State& State) {
  vemro::TLyricStore Store;
  Store.LoadText(LongLrc(2000));
  for (auto _ : State) {
    Store.SetPosition(1999 * 100);  // the last line: the whole list is walked
    benchmark::DoNotOptimize(Store.CurrentLine().size());
  }
}
BENCHMARK(BM_WalkStore2000Lines)->Unit(benchmark::kMicrosecond);

// A folder of 10,000 empty ".lrc" files named by NameOf(K), made once.
using TNameOf = std::string (*)(int K);
const vemro::test::TTempDir& FolderOfNames(TNameOf NameOf) {
  static std::map<TNameOf, vemro::test::TTempDir> Folders;
  auto [It, Made] = Folders.try_emplace(NameOf);
  if (Made)
    for (int K = 0; K < 10000; ++K) It->second.Write(NameOf(K) + ".lrc", "");
  return It->second;
}

std::string PlayerName(int K) {
  return "歌曲 " + std::to_string(K) + " Artist " + std::to_string(K % 97);
}

const vemro::test::TTempDir& LyricsFolder() { return FolderOfNames(PlayerName); }

// The song has no file: every name is scored, then every name is read by the name rules.
void BM_FindLocalLrc10000Files(benchmark::State& State) {
  const std::string Folder = LyricsFolder().Path().string();
  for (auto _ : State)
    benchmark::DoNotOptimize(vemro::FindLocalLrc(Folder, "Not There", "Nobody").size());
}
BENCHMARK(BM_FindLocalLrc10000Files)->Unit(benchmark::kMillisecond);

// Names in the styles people use ("Artist - Title", "01. Title", version marks, "feat."),
// every song beside version twins (live, instrumental, DJ) that the lookup must read and
// refuse; the live song's file is the only one the second pass takes.
std::string StyledName(int K) {
  const char* Styles[] = {"Artist %1$d - Song %2$d",
                          "Song %2$d - Artist %1$d",
                          "%1$02d. Song %2$d",
                          "Artist %1$d - Song %2$d (Live)",
                          "Artist %1$d feat. Guest - Song %2$d - Remastered 2011",
                          "Artist %1$d - Song %2$d (伴奏)",
                          "Song %2$d (DJ版) - Artist %1$d",
                          "Artist %1$d - Song %2$d - Live at Wembley 2016"};
  char Name[128];
  std::snprintf(Name, sizeof(Name), Styles[K % 8], K % 97, K / 2);
  return Name;
}

void BM_FindLocalLrc10000StyledNamesSecondPass(benchmark::State& State) {
  const std::string Folder = FolderOfNames(StyledName).Path().string();
  // K = 9995 is "Artist 4 - Song 4997 (Live)"; 9994 its "feat. Guest - ... - Remastered 2011" twin.
  std::string Found;
  for (auto _ : State)
    Found = vemro::FindLocalLrc(Folder, "Song 4997 (Live)", "Artist 4 ft. Other");
  State.SetLabel(std::filesystem::path(Found).filename().string());
}
BENCHMARK(BM_FindLocalLrc10000StyledNamesSecondPass)->Unit(benchmark::kMillisecond);

// The version marks of 10,000 styled names alone.
void BM_RecordingOf10000Names(benchmark::State& State) {
  std::vector<std::string> Names;
  for (int K = 0; K < 10000; ++K) Names.push_back(StyledName(K));
  for (auto _ : State)
    for (const std::string& Name : Names) benchmark::DoNotOptimize(vemro::RecordingOf(Name).size());
}
BENCHMARK(BM_RecordingOf10000Names)->Unit(benchmark::kMillisecond);

void BM_ListSameFolder(benchmark::State& State) {
  const std::string Folder = LyricsFolder().Path().string();
  for (auto _ : State) {
    size_t Count = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
      Count += Entry.path().filename().string().size();
    benchmark::DoNotOptimize(Count);
  }
}
BENCHMARK(BM_ListSameFolder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
