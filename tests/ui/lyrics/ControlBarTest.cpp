// The control bar over the real controller: its buttons, its timers on the virtual
// clock, dragging both windows, and closing and reopening the lyrics.

#include "LyricsUiFixture.h"

#include "ui/lyrics/LyricsSearchDialog.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLineEdit>

namespace vemro {
namespace {

using namespace std::chrono_literals;
using ControlBar = test::DisplayFixture;

TEST_F(ControlBar, SitsAboveTheLyricsAndShiftsTheirTimingByHalfSeconds) {
  StartWithWindows();
  const QRect L = Window->geometry();
  // With the lyrics at y 900 and 92 high, the bar spans y 841 to 966: it starts 59 px higher and
  // ends 25 px above the lyrics' bottom edge.
  EXPECT_EQ(Bar->geometry(), QRect(L.x(), L.y() - 59, L.width(), L.height() + 34));
  EXPECT_FALSE(Bar->isVisible());

  const int32_t Before = Main->LyricStore().Offset();
  Button(QStringLiteral("向前0.5秒"))->click();
  Button(QStringLiteral("向前0.5秒"))->click();
  // Two clicks of the first button and one of the second net +500, so each click moves the offset
  // by 500, the first up and the second down.
  Button(QStringLiteral("向后0.5秒"))->click();
  EXPECT_EQ(Main->LyricStore().Offset(), Before + 500);
}

TEST_F(ControlBar, ComesWithThePointerOnTheLettersAndGoesOneToThreeSecondsLater) {
  StartWithWindows();
  // Advancing by 0, 700 and 1500 ms first puts the timer at a different phase each round; 50 ms
  // steps find the hide within 50 ms, and a bar that never hides leaves the loop at 3050 ms and
  // fails the upper bound.
  for (int64_t Offset : {0, 700, 1500}) {
    D.Advance(Offset);  // wherever the 2 s timer stands
    QEnterEvent Enter(QPointF(5, 5), QPointF(5, 5), QPointF(30, 900));
    QCoreApplication::sendEvent(Window.get(), &Enter);
    ASSERT_TRUE(Bar->isVisible());
    EXPECT_FALSE(Bar->HideTimerEnabled());
    const int64_t Shown = D.Now();
    while (Bar->isVisible() && D.Now() - Shown <= 3000) D.Advance(50);
    EXPECT_FALSE(Bar->isVisible());
    EXPECT_GE(D.Now() - Shown, 1000) << "after " << Offset;
    EXPECT_LE(D.Now() - Shown, 3000) << "after " << Offset;
  }
}

TEST_F(ControlBar, DraggingWithTheLeftButtonMovesBothWindowsAlike) {
  StartWithWindows();
  const QPoint Bar0 = Bar->pos(), Lyrics0 = Window->position();
  const QPoint Surface(100, 10);
  const QPoint Grab = Bar0 + Surface + QPoint(20, 7);
  // The right button only records where it went down.
  Bar->StartDrag(Qt::RightButton, QPointF(20.5, 7.5));
  Bar->Drag(Surface, Grab + QPoint(50, 50));
  Bar->EndDrag(Qt::RightButton);
  EXPECT_EQ(Bar->pos(), Bar0);
  EXPECT_EQ(Window->position(), Lyrics0);

  // The expected positions need the press at 20.4, 6.6 to count as 20, 7, that is rounded;
  // truncating to 6 would leave both windows one pixel lower.
  Bar->StartDrag(Qt::LeftButton, QPointF(20.4, 6.6));
  Bar->Drag(Surface, Grab + QPoint(-30, -200));
  Bar->Drag(Surface, Grab + QPoint(-31, -201));
  Bar->EndDrag(Qt::LeftButton);
  // Once the drag has ended, a further Drag must move nothing.
  Bar->Drag(Surface, Grab + QPoint(400, 400));
  EXPECT_EQ(Bar->pos(), Bar0 + QPoint(-31, -201));
  EXPECT_EQ(Window->position(), Lyrics0 + QPoint(-31, -201));
  EXPECT_EQ(Window->position().y() - Bar->pos().y(), 59);
}

TEST_F(ControlBar, CloseHidesBothAndTheBoxShowsOnlyTheLyricsAgain) {
  StartWithWindows();
  ASSERT_TRUE(Window->LyricsShown());
  // The bar is shown first so that the close is seen to hide it.
  Bar->LyricsHovered();
  Button(QStringLiteral("关闭歌词"))->click();
  EXPECT_FALSE(Window->isVisible());
  EXPECT_FALSE(Bar->isVisible());
  EXPECT_FALSE(View.ShowLyrics());
  // Reopening from the box brings back the lyrics window but not the bar.
  View.toggleDesktopLyrics();
  EXPECT_TRUE(Window->isVisible());
  EXPECT_FALSE(Bar->isVisible());
  EXPECT_TRUE(View.ShowLyrics());
}

TEST_F(ControlBar, SearchOpensTheDialogForTheCurrentSongOnly) {
  StartWithWindows();
  Button(QStringLiteral("手动搜索歌词"))->click();
  EXPECT_EQ(Bar->SearchDialog(), nullptr) << "a dialog with no song to search for";
  AddSong("s.mp3", "晴天", "周杰伦");
  Button(QStringLiteral("手动搜索歌词"))->click();
  TLyricsSearchDialog* Dialog = Bar->SearchDialog();
  ASSERT_NE(Dialog, nullptr);
  EXPECT_TRUE(Dialog->isVisible());
  EXPECT_TRUE(Dialog->isModal());
  EXPECT_EQ(Dialog->size(), QSize(398, 238));
  EXPECT_EQ(Dialog->TitleEdit()->text(), QStringLiteral("晴天"));
  EXPECT_EQ(Dialog->ArtistEdit()->text(), QStringLiteral("周杰伦"));
  Button(QStringLiteral("手动搜索歌词"))->click();
  EXPECT_EQ(Bar->SearchDialog(), Dialog) << "a second dialog";
  Dialog->close();
  // The test waits for the pointer to clear while pumping Qt's event loop, so a release that goes
  // through posted events still counts.
  EXPECT_TRUE(test::PumpQtUntil([&] { return Bar->SearchDialog() == nullptr; }));
}

TEST_F(ControlBar, WrongLyricsGiveTheSongItsNextLyricsForGood) {
  StartWithWindows();
  // Two candidate lyrics for one song, one beside the audio file and one in the lyrics folder
  // named by title and artist; the one beside it is expected first.
  Home.Write("songs/w.lrc", "[00:01.00]beside");
  Home.Write("Documents/vemro/lrc/Song Band.lrc", "[00:01.00]folder");
  AddSong("w.mp3", "Song", "Band");
  auto Shows = [&](const char* Text) {
    // WaitFor pumps what worker threads post, in real time for up to 15 s, while virtual time
    // stands still.
    return D.WaitFor(
        [&] { return Main->LyricStore().SourceText().find(Text) != std::string::npos; }, 15s);
  };
  ASSERT_TRUE(Shows("beside"));
  Button(QStringLiteral("歌词不对"))->click();
  ASSERT_TRUE(Shows("folder"));
  const std::string Choices = test::ReadFileBytes(DataFolder() + kLyricChoicesFile);
  // The rejected file's path must appear in the choices file in the data folder.
  EXPECT_NE(Choices.find("songs/w.lrc"), std::string::npos) << Choices;
}

}  // namespace
}  // namespace vemro
