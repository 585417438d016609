// The tray icon without a tray host: what its presses do, its tooltip, its animation,
// and that minimising keeps the taskbar entry when the icon cannot be shown.

#include "QtTestApp.h"
#include "ui/shell/AppIcon.h"
#include "ui/shell/TrayIcon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QWindow>

namespace vemro {
namespace {

// Tray is declared after MenuOwner, so it is destroyed first and never outlives the menu it points
// to. The window icon set here is the fallback that the animation test expects.
class TrayIconTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::EnsureWidgetsApp();
    QApplication::setWindowIcon(AppIcon());
    MenuOwner = std::make_unique<QMenu>();
    Tray = std::make_unique<TTrayIcon>();
    // As the main window sets it up.
    Tray->SetRestoreOn(TTrayClick::LeftClick);
    Tray->SetPopupMenuOn(TTrayClick::RightClick);
    Menu().addAction("退出");
    Tray->SetPopupMenu(&Menu());
  }

  std::unique_ptr<QMenu> MenuOwner;
  QMenu& Menu() { return *MenuOwner; }
  std::unique_ptr<TTrayIcon> Tray;
};

TEST_F(TrayIconTest, LeftPressRestoresRightPressOpensTheMenuAndARestoreWhileItIsOpenIsIgnored) {
  QSignalSpy Restore(Tray.get(), &TTrayIcon::restoreRequested);
  QSignalSpy LeftDown(Tray.get(), &TTrayIcon::lButtonDown);
  QSignalSpy RightDown(Tray.get(), &TTrayIcon::rButtonDown);

  // Trigger is the left press: it emits lButtonDown and asks for a restore.
  Tray->Activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(Restore.count(), 1);
  EXPECT_EQ(LeftDown.count(), 1);
  EXPECT_FALSE(Menu().isVisible());

  Tray->Activated(QSystemTrayIcon::DoubleClick);  // neither restores nor opens here
  EXPECT_EQ(Restore.count(), 1);

  Tray->Activated(QSystemTrayIcon::Context);
  EXPECT_EQ(RightDown.count(), 1);
  // MenuShowing turns true at the press, before the menu becomes visible.
  EXPECT_TRUE(Tray->MenuShowing());
  ASSERT_TRUE(test::PumpQtUntil([&] { return Menu().isVisible(); }));
  // While the menu is open, the left press still emits lButtonDown, but neither the press nor
  // Restore() emits restoreRequested.
  Tray->Activated(QSystemTrayIcon::Trigger);
  Tray->Restore();
  EXPECT_EQ(Restore.count(), 1);
  EXPECT_EQ(LeftDown.count(), 2);

  Menu().hide();
  EXPECT_FALSE(Tray->MenuShowing());
  Tray->Activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(Restore.count(), 2);
}

// The tooltip is cut at 127 UTF-16 units. The emoji is a surrogate pair at units 126–127, so
// keeping it would need 128. The whole pair is dropped instead, leaving 126 'a'.
TEST_F(TrayIconTest, TheTooltipKeeps127Characters) {
  const struct {
    QString Hint;
    QString Shown;
  } Cases[] = {
      {"Vemro", "Vemro"},
      {QString(127, u'歌'), QString(127, u'歌')},
      {QString(200, u'a'), QString(127, u'a')},
      // a character outside the basic plane is not cut in half
      {QString(126, u'a') + QString::fromUtf8("😀x"), QString(126, u'a')},
  };
  for (const auto& Case : Cases) {
    Tray->SetHint(Case.Hint);
    EXPECT_EQ(Tray->Hint(), Case.Shown) << Case.Hint.size();
  }
}

TEST_F(TrayIconTest, AnimationCyclesThroughTheIconsAndAnIndexOutsideShowsTheApplicationsIcon) {
  QPixmap Red(16, 16), Green(16, 16), Blue(16, 16);
  Red.fill(Qt::red);
  Green.fill(Qt::green);
  Blue.fill(Qt::blue);
  Tray->SetIcons({QIcon(Red), QIcon(Green), QIcon(Blue)});
  EXPECT_EQ(Tray->CurrentIcon().cacheKey(), Tray->Icons()[0].cacheKey());

  Tray->SetInterval(5);
  Tray->SetAnimate(true);
  EXPECT_TRUE(Tray->Animate());
  // The index wraps around after the last of the three icons: 0, 1, 2, 0, 1.
  for (int Expected : {1, 2, 0, 1})
    ASSERT_TRUE(test::PumpQtUntil([&] { return Tray->IconIndex() == Expected; })) << Expected;
  Tray->SetAnimate(false);
  EXPECT_EQ(Tray->CurrentIcon().cacheKey(), Tray->Icons()[Tray->IconIndex()].cacheKey());

  // Index 7 is past the three icons, so the window icon set in SetUp is shown.
  Tray->SetIconIndex(7);
  EXPECT_EQ(Tray->CurrentIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

TEST_F(TrayIconTest, WithoutATrayHostTheIconIsNotEnabledAndMinimisingKeepsTheWindow) {
  // Qt's offscreen platform has no tray host.
  EXPECT_FALSE(Tray->Enabled());
  QWindow Window;
  Window.resize(100, 100);
  Window.show();
  Tray->SetWindow(&Window);
  QSignalSpy Minimized(Tray.get(), &TTrayIcon::minimizeApp);
  Window.setWindowState(Qt::WindowMinimized);
  // minimizeApp is still emitted, but the window stays visible because the icon cannot stand in
  // for it.
  ASSERT_TRUE(test::PumpQtUntil([&] { return Minimized.count() == 1; }));
  EXPECT_TRUE(Window.isVisible());
}

}  // namespace
}  // namespace vemro
