// Real LRC files from public projects, read as the player reads them, when the
// collection is at hand (VEMRO_LRC_CORPUS, else ../shared/lrc-corpus beside the source
// tree); skipped elsewhere. The files are never part of the project.
#include "TempDir.h"
#include "VirtualDispatcher.h"
#include "base/TextEncoding.h"
#include "lyrics/LyricStore.h"
#include "lyrics/LyricTasks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <regex>

namespace vemro {
namespace {
namespace fs = std::filesystem;

fs::path CorpusFolder() {
  if (const char* Folder = std::getenv("VEMRO_LRC_CORPUS"); Folder && *Folder) return Folder;
  return fs::path(VEMRO_TEST_SOURCE_DIR) / ".." / "shared" / "lrc-corpus";
}

// The text the lookup delivers for a track with File beside it.
std::string LookUp(const fs::path& File) {
  test::TTempDir Music;
  Music.Write("song.lrc", test::ReadFileBytes(File.string()));
  test::TVirtualDispatcher Ui;
  TLrcService Service{"/nonexistent"};
  bool Done = false;
  TLyricLookupTask Thread(Ui, Service, Music.File("song.mp3"), "", "", "", "", false,
                          [&](TLyricLookupTask&) { Done = true; });
  EXPECT_TRUE(Ui.WaitFor([&] { return Done; }));
  return Thread.LrcText();
}

TEST(LrcCorpus, EveryFileReadsAsText) {
  const fs::path Files = CorpusFolder() / "files";
  if (!fs::is_directory(Files)) GTEST_SKIP() << "no corpus at " << Files;
  const std::regex WordTag("<\\d+:\\d+(\\.\\d+)?>");
  int Count = 0, Replaced = 0, Grouped = 0;  // Grouped: lines a bilingual file used to lose
  std::string Report;
  for (const auto& Entry : fs::directory_iterator(Files)) {
    const std::string Text = LookUp(Entry.path());
    const std::string Name = Entry.path().filename().string();
    ++Count;
    EXPECT_TRUE(IsValidUtf8(Text)) << Name;
    if (Text.find("\xEF\xBF\xBD") != std::string::npos) {
      ++Replaced;
      Report += "\n  replacement characters in " + Name;
    }
    TLyricStore Store;
    Store.LoadText(Text);
    const std::vector<TLyricItem>& Items = Store.Lyric().Items();
    if (Items.empty()) Report += "\n  no timed lines in " + Name;  // some are not lyrics at all
    for (size_t K = 0; K < Items.size(); ++K) {
      EXPECT_FALSE(std::regex_search(Items[K].Text, WordTag)) << Name << ": " << Items[K].Text;
      Grouped += K > 0 && Items[K].Time == Items[K - 1].Time && !Items[K].Text.empty();
    }
  }
  std::cout << Count << " files; " << Grouped << " lines shown beside another of the same time; "
            << Replaced << " with replacement characters; notes:" << Report << "\n";
}

// The cases other parsers' test suites assert; the project's rulings differ from some
// of them on purpose, so differences are listed, not failed.
TEST(LrcCorpus, PeerCases) {
  const fs::path Cases = CorpusFolder() / "peer-cases.json";
  if (!fs::is_regular_file(Cases)) GTEST_SKIP() << "no corpus at " << Cases;
  const nlohmann::json All = nlohmann::json::parse(test::ReadFileBytes(Cases.string()));
  int Same = 0;
  std::string Report;
  for (const nlohmann::json& Case : All) {
    TLyricStore Store;
    Store.LoadText(NormalizeLrcText(Case["text"].get<std::string>()));
    std::vector<std::pair<int64_t, std::string>> Got, Expected;
    for (const TLyricItem& Item : Store.Lyric().Items()) Got.emplace_back(Item.Time, Item.Text);
    for (const nlohmann::json& Line : Case["lines"])
      Expected.emplace_back(Line[0].get<int64_t>(), Line[1].get<std::string>());
    if (Got == Expected) {
      ++Same;
      continue;
    }
    Report += "\n  " + Case["suite"].get<std::string>() + " / " + Case["name"].get<std::string>() +
              ": " + std::to_string(Got.size()) + " lines, expected " +
              std::to_string(Expected.size());
  }
  std::cout << Same << " of " << All.size()
            << " peer cases as the peers assert; differing:" << Report << "\n";
}

}  // namespace
}  // namespace vemro
