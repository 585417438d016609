// The main window's scene under the offscreen platform, on the real controller and
// view-model: the flip and the playlist toggle end where they should, the pop-up holds
// the window, the mouse selects one row at a time and the shape follows the panels.

#include "MainFixtures.h"
#include "QtTestApp.h"
#include "app/PlayerController.h"
#include "ui/main_window/MainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QTest>

namespace vemro {
namespace {

using namespace std::chrono_literals;

// Each test starts the controller with Start() and then builds the main window over View. The
// window is reset in TearDown, while the controller and View that it was built on still exist.
class MainWindowScene : public ::testing::Test, protected test::TControllerHome {
protected:
  void SetUp() override {
    test::EnsureWidgetsApp();
    Start();
    Window = std::make_unique<TMainWindow>(View);
    // The tests click at scene coordinates and read the window mask, so the root item must be
    // loaded and the window exposed before any test body runs.
    ASSERT_NE(Root(), nullptr);
    ASSERT_TRUE(test::PumpQtUntil([&] { return Window->Window().isExposed(); }));
  }
  void TearDown() override { Window.reset(); }

  // Item searches every descendant of the root by objectName. Part and Of go through a property on
  // the root that holds an item, so they reach only the parts the root exposes.
  QQuickItem* Root() { return Window->Window().rootObject(); }
  QQuickItem* Item(const char* Name) { return Root()->findChild<QQuickItem*>(Name); }
  QQuickItem* Part(const char* Property) { return Root()->property(Property).value<QQuickItem*>(); }
  QVariant Of(const char* Part, const char* Property) {
    return this->Part(Part)->property(Property);
  }
  void Call(const char* Function) { QMetaObject::invokeMethod(Root(), Function); }
  // Settled means no flip is running and the list panel is not busy. It returns false if
  // PumpQtUntil gives up first.
  bool Settled() {
    return test::PumpQtUntil(
        [&] { return !Root()->property("flipping").toBool() && !Of("listBox", "busy").toBool(); });
  }
  // The point is converted to scene coordinates and rounded, which is the form QTest mouse events
  // and QRegion::contains take.
  QPoint Centre(QQuickItem* Item) {
    return Item->mapToScene(QPointF(Item->width() / 2, Item->height() / 2)).toPoint();
  }
  // The files are named s0, s1, … in order. With Add(3), deleting row 1 should therefore leave s2
  // in row 1. Each file gets its own AddFile record and message.
  void Add(int Count) {
    for (int I = 0; I < Count; ++I) {
      const std::string File =
          Home.Write("songs/s" + std::to_string(I) + ".wav", test::WavBytes(5));
      Record->Write({TCommandCode::AddFile, File});
      Main->HandleMessage({kCommandRecordMessage, 1, 1});
    }
  }
  // The delete buttons shown, by row, as the rows stand on screen.
  std::vector<int> DeleteButtonsShown() {
    std::vector<int> Rows;
    QQuickItem* Content = Item("playlistView")->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* Row : Content->childItems())
      for (QQuickItem* Part : Row->childItems())
        if (Part->objectName() == "rowDeleteButton" && Row->isVisible() && Part->isVisible())
          Rows.push_back(Row->property("index").toInt());
    return Rows;
  }

  std::unique_ptr<TMainWindow> Window;
};

TEST_F(MainWindowScene, FlipToTheSettingsAndBackEndsFlatWithOnePanelShown) {
  ASSERT_TRUE(Settled());
  QQuickItem* Setting = Item("setting");
  QQuickItem* Player = Part("player");

  QTest::mouseClick(&Window->Window(), Qt::LeftButton, {}, Centre(Item("settingsButton")));
  // The flip starts on the click itself and has not finished yet when the test reads it.
  EXPECT_TRUE(Root()->property("flipping").toBool());
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(Setting->isVisible());
  EXPECT_FALSE(Player->isVisible());
  EXPECT_EQ(Of("mainBox", "rotateY").toDouble(), 0);
  EXPECT_EQ(Of("mainBox", "positionZ").toDouble(), 0);

  // "保存" writes the settings and flips back.
  std::filesystem::remove(DataFolder() + "Vemro.xml");
  // The settings file was removed first, so finding it afterwards shows that the save button wrote
  // it.
  QTest::mouseClick(&Window->Window(), Qt::LeftButton, {}, Centre(Item("saveButton")));
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(std::filesystem::exists(DataFolder() + "Vemro.xml"));
  EXPECT_FALSE(Setting->isVisible());
  EXPECT_TRUE(Player->isVisible());
  EXPECT_EQ(Of("mainBox", "rotateY").toDouble(), 0);
  EXPECT_EQ(Of("mainBox", "positionZ").toDouble(), 0);
}

TEST_F(MainWindowScene, PlaylistToggleHidesAndRestoresTheLayerAndItsShape) {
  QQuickWindow& W = Window->Window();
  const QPoint InList = Centre(Part("listBox"));
  // The mask covers the list and the player buttons. The point (20, 20) lies outside every panel,
  // so it stays outside the mask.
  EXPECT_TRUE(W.mask().contains(InList));
  EXPECT_TRUE(W.mask().contains(Centre(Item("previousButton"))));
  EXPECT_FALSE(W.mask().contains(QPoint(20, 20)));

  QTest::mouseClick(&W, Qt::LeftButton, {}, Centre(Item("listToggleButton")));
  ASSERT_TRUE(Settled());
  EXPECT_FALSE(Part("listBox")->isVisible());
  EXPECT_FALSE(W.mask().contains(InList));

  QTest::mouseClick(&W, Qt::LeftButton, {}, Centre(Item("listToggleButton")));
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(Part("listBox")->isVisible());
  // The full size and an opacity of 1 show that the restore animation ran to its end and did not
  // stop partway.
  EXPECT_EQ(Of("listBox", "width").toDouble(), 380);
  EXPECT_EQ(Of("listBox", "height").toDouble(), 423);
  EXPECT_EQ(Of("listBox", "opacity").toDouble(), 1);
  EXPECT_TRUE(W.mask().contains(InList));
}

TEST_F(MainWindowScene, ThePopUpHoldsTheWindowUntilAnsweredAndYesDeletes) {
  Add(3);
  ASSERT_TRUE(
      test::PumpQtUntil([&] { return Item("playlistView")->property("count").toInt() == 3; }));
  View.deleteRow(1);
  ASSERT_TRUE(View.MessageOpen());
  QQuickWindow& W = Window->Window();
  ASSERT_TRUE(test::PumpQtUntil([&] { return Item("deletePopup")->isVisible(); }));
  EXPECT_TRUE(W.mask().contains(Centre(Item("msgBtnYes"))));

  // With the pop-up open, a click on the toggle must change nothing: the panel stays shown and
  // never turns busy.
  QTest::mouseClick(&W, Qt::LeftButton, {}, Centre(Item("listToggleButton")));
  EXPECT_FALSE(Of("listBox", "busy").toBool());
  EXPECT_TRUE(Part("listBox")->isVisible());

  QTest::mouseClick(&W, Qt::LeftButton, {}, Centre(Item("msgBtnYes")));
  EXPECT_FALSE(View.MessageOpen());
  EXPECT_EQ(Main->ListModel().Count(), 2);
  // Deleting row 1 of s0, s1, s2 moves s2 up to row 1.
  EXPECT_EQ(Main->ListModel().Entry(1).Path, Home.File("songs/s2.wav"));
  D.Advance(400);
  ASSERT_TRUE(
      test::PumpQtUntil([&] { return Item("playlistView")->property("count").toInt() == 2; }));
}

TEST_F(MainWindowScene, TheMouseShowsExactlyOneDeleteButtonOnTheRowItTouched) {
  Add(4);
  QQuickItem* List = Item("playlistView");
  ASSERT_TRUE(test::PumpQtUntil([&] { return List->property("count").toInt() == 4; }));
  EXPECT_TRUE(DeleteButtonsShown().empty());
  // The moves below assume rows 25 px tall: the point for row R is 25·R + 12 px below the list
  // top, 100 px in. For example, row 3 is at 87 px. The order 1, 3, 0 means a button left over
  // from an earlier row would show up as a second entry.
  const QPoint Top = List->mapToScene(QPointF(100, 0)).toPoint();
  for (int Row : {1, 3, 0}) {
    QTest::mouseMove(&Window->Window(), Top + QPoint(0, 25 * Row + 12));
    ASSERT_TRUE(test::PumpQtUntil([&] { return DeleteButtonsShown() == std::vector<int>{Row}; }))
        << "row " << Row;
  }
  // Leaving the list keeps the row it touched last.
  QTest::mouseMove(&Window->Window(), QPoint(20, 20));
  EXPECT_EQ(DeleteButtonsShown(), std::vector<int>{0});
}

// The folder is read recursively. "b.wav" sorts before "sub", so it comes first. The .txt file is
// skipped, and the single file follows the folder, in URL order.
TEST_F(MainWindowScene, FilesAndFoldersDroppedOnAPanelAreAddedInNameOrder) {
  Home.Write("drop/b.wav", test::WavBytes(2));
  Home.Write("drop/sub/a.wav", test::WavBytes(2));
  Home.Write("drop/notes.txt", "not a song");
  const std::string Single = Home.Write("single.wav", test::WavBytes(2));
  QMimeData Data;
  Data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Home.File("drop"))),
                QUrl::fromLocalFile(QString::fromStdString(Single))});
  const QPoint On = Centre(Part("listBox"));
  // A drop is only sent after an enter event, which is the same order a real drag produces.
  QDragEnterEvent Enter(On, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&Window->Window(), &Enter);
  QDropEvent Drop(On, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&Window->Window(), &Drop);

  ASSERT_TRUE(test::PumpQtUntil([&] { return Main->ListModel().Count() == 3; }));
  EXPECT_EQ(Main->ListModel().Entry(0).Path, Home.File("drop/b.wav"));
  EXPECT_EQ(Main->ListModel().Entry(1).Path, Home.File("drop/sub/a.wav"));
  EXPECT_EQ(Main->ListModel().Entry(2).Path, Single);
}

}  // namespace
}  // namespace vemro
