// The search dialog over the real controller and the real lyrics service, which talks
// to a server on 127.0.0.1 that answers like LRCLIB.

#include "LrcLibFixture.h"
#include "LyricsUiFixture.h"

#include "ui/lyrics/LyricsSearchDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

namespace vemro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SearchDialog : public test::DisplayFixture {
protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    setenv("VEMRO_LYRICS_URL", Server.BaseUrl().c_str(), 1);
    StartWithWindows();
    AddSong("ab.mp3", "A/B", "C:D");
    ASSERT_TRUE(Main->CurrentLyricTrack());
    Bar->OpenSearchDialog();
    Dialog = Bar->SearchDialog();
    ASSERT_NE(Dialog, nullptr);
  }
  test::THttpResponse Answer(const test::THttpRequest& Request) {
    test::THttpResponse Response = test::AnswerLikeLrcLib(Request, Songs);
    if (Request.Path == "/api/search") Response.DelayMs = SearchDelayMs;
    // The second result is gone by the time it is asked for: its download is empty.
    if (Request.Path == "/api/get/2") Response.Status = 404;
    return Response;
  }
  int Rows() const { return Dialog->ResultList()->topLevelItemCount(); }
  QString Cell(int Row, int Column) const {
    return Dialog->ResultList()->topLevelItem(Row)->text(Column);
  }
  bool SearchEnded() {
    return D.WaitFor([&] { return !Dialog->Searching(); }, 15s);
  }
  bool DownloadEnded() {
    return D.WaitFor([&] { return !Dialog->Downloading(); }, 15s);
  }
  void Download(int Row) {
    Dialog->ResultList()->setCurrentItem(Dialog->ResultList()->topLevelItem(Row));
    Dialog->DownloadButton()->click();
  }
  std::string LyricFile() const { return Main->LyricFolder() + "/AB CD.lrc"; }

  // Far from the playing song's 30 s, so that its own lookup takes none of them and
  // leaves the lyrics folder to the dialog.
  std::vector<test::TFixtureSong> Songs{
      {1, "A/B", "C:D", "Album", 200, "[00:00.00]第一行\n[00:20.00]第二行"},
      {2, "A/B (Live)", "C:D", "Live", 201, "[00:00.00]现场"},
  };
  int SearchDelayMs = 0;
  test::THttpTestServer Server{[this](const test::THttpRequest& R) { return Answer(R); }};
  TLyricsSearchDialog* Dialog = nullptr;
};

TEST_F(SearchDialog, RowsComeInWithTheirFourFieldsAndTheCaptionFollowsTheSearch) {
  EXPECT_EQ(Dialog->TitleEdit()->text(), QStringLiteral("A/B"));
  EXPECT_EQ(Dialog->ArtistEdit()->text(), QStringLiteral("C:D"));
  Dialog->SearchButton()->click();
  EXPECT_EQ(Dialog->SearchButton()->text(), QStringLiteral("停止"));
  ASSERT_TRUE(SearchEnded());
  EXPECT_EQ(Dialog->SearchButton()->text(), QStringLiteral("搜索"));
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(Cell(0, 0), QStringLiteral("1"));
  EXPECT_EQ(Cell(0, 1), QStringLiteral("A/B"));
  EXPECT_EQ(Cell(0, 2), QStringLiteral("C:D"));
  EXPECT_EQ(Cell(1, 0), QStringLiteral("2"));
  EXPECT_EQ(Cell(1, 1), QStringLiteral("A/B (Live)"));
  EXPECT_FALSE(Cell(0, 3).isEmpty()) << "the result's SS field";

  // A second search clears the list first.
  Dialog->TitleEdit()->setText(QStringLiteral("Other"));
  Dialog->SearchButton()->click();
  ASSERT_TRUE(SearchEnded());
  EXPECT_EQ(Rows(), 2);
}

TEST_F(SearchDialog, StopLeavesTheRowsAlreadyAdded) {
  for (int K = 4; K < 40; ++K) Songs.push_back({K, "A/B", "C:D", "More", 200, "[00:00.00]x"});
  // "停止" is pressed as the second row comes in.
  QObject::connect(Dialog->ResultList()->model(), &QAbstractItemModel::rowsInserted, Dialog,
                   [this] {
                     if (Rows() == 2) Dialog->SearchButton()->click();
                   });
  Dialog->SearchButton()->click();
  ASSERT_TRUE(SearchEnded());
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(Cell(1, 0), QStringLiteral("2"));
  EXPECT_EQ(Dialog->SearchButton()->text(), QStringLiteral("搜索"));
}

TEST_F(SearchDialog, ADownloadIsSavedUnderTheSongsNameAndShownAtTheNextRefresh) {
  // What the boxes say is searched; the file is named after the playing entry.
  Dialog->TitleEdit()->setText(QStringLiteral("edited"));
  Dialog->SearchButton()->click();
  ASSERT_TRUE(SearchEnded());
  Download(0);
  EXPECT_EQ(Dialog->DownloadButton()->text(), QStringLiteral("停止下载"));
  Download(1);  // while one runs, no second one starts
  ASSERT_TRUE(DownloadEnded());
  EXPECT_EQ(Dialog->DownloadButton()->text(), QStringLiteral("下载歌词"));
  EXPECT_EQ(Dialog->StatusText(), QString());
  EXPECT_EQ(test::ReadFileBytes(LyricFile()), "[00:00.00]第一行\r\n[00:20.00]第二行\r\n");
  EXPECT_FALSE(fs::exists(Main->LyricFolder() + "/edited CD.lrc"));
  EXPECT_FALSE(fs::exists(Main->LyricFolder() + "/edited C:D.lrc"));

  ASSERT_TRUE(D.WaitFor([&] { return Main->Engine().State() == TEngineState::Playing; }, 15s));
  // The song's start looks its lyrics up again and finds the file just saved; every
  // refresh shows the line of the moment.
  EXPECT_TRUE(D.WaitFor(
      [&] {
        D.Advance(500);
        return Window->Text() == QStringLiteral("第一行");
      },
      15s));
}

TEST_F(SearchDialog, WithoutASelectedRowTheDownloadButtonDoesNothing) {
  Dialog->DownloadButton()->click();
  EXPECT_FALSE(Dialog->Downloading());
  EXPECT_EQ(Dialog->DownloadButton()->text(), QStringLiteral("下载歌词"));
}

TEST_F(SearchDialog, AnEmptyDownloadKeepsTheFileAndAnUnwritableOneIsSaid) {
  Dialog->SearchButton()->click();
  ASSERT_TRUE(SearchEnded());
  std::ofstream(LyricFile(), std::ios::binary) << "[00:01.00]kept\r\n";
  Download(1);
  ASSERT_TRUE(Dialog->Downloading());
  ASSERT_TRUE(DownloadEnded());
  EXPECT_EQ(test::ReadFileBytes(LyricFile()), "[00:01.00]kept\r\n");

  fs::remove(LyricFile());
  fs::create_directories(LyricFile() + "/in the way");
  Download(0);
  ASSERT_TRUE(Dialog->Downloading());
  ASSERT_TRUE(DownloadEnded());
  EXPECT_FALSE(Dialog->StatusText().isEmpty());
  EXPECT_TRUE(fs::is_directory(LyricFile()));
}

TEST_F(SearchDialog, ClosingWhileASearchRunsNeverWaitsForIt) {
  SearchDelayMs = 3000;
  Dialog->SearchButton()->click();
  const auto Before = std::chrono::steady_clock::now();
  Dialog->close();
  ASSERT_TRUE(test::PumpQtUntil([&] { return Bar->SearchDialog() == nullptr; }));
  EXPECT_LT(std::chrono::steady_clock::now() - Before, 1s) << "the close waited for the search";
  EXPECT_EQ(Bar->ThreadsLeftRunning(), 1u);
  // The late result is dropped, and the thread with it.
  EXPECT_TRUE(D.WaitFor([&] { return Bar->ThreadsLeftRunning() == 0; }, 15s));
}

}  // namespace
}  // namespace vemro
