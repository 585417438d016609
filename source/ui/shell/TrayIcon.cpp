/*
 * Wraps a QSystemTrayIcon. Activation reasons map to TTrayClick values, which restore the program,
 * pop up the menu or only emit signals. A timer steps through FIcons, and a watched window is
 * hidden on minimise. The application's session-end requests are passed on as signals, and a
 * listener may veto them.
 */
#include "ui/shell/TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSessionManager>
#include <QWindow>

namespace vemro {

TTrayIcon::TTrayIcon(QObject* Parent) : QObject(Parent) {
  FTray.setIcon(QApplication::windowIcon());
  FTimer.setInterval(1000);
  connect(&FTimer, &QTimer::timeout, this, &TTrayIcon::AnimationStep);
  connect(&FTray, &QSystemTrayIcon::activated, this, &TTrayIcon::Activated);
  connect(&FTray, &QSystemTrayIcon::messageClicked, this, &TTrayIcon::balloonHintClick);
  // A handler that sets CanEnd to false cancels the session's shutdown; with no handler connected
  // it stays true.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& Session) {
    bool CanEnd = true;
    emit queryEndSession(&CanEnd);
    if (!CanEnd) Session.cancel();
  });
  connect(qApp, &QGuiApplication::aboutToQuit, this, &TTrayIcon::endSession);
  // Asked for from the start: a tray host that starts later shows it then.
  FTray.show();
}

TTrayIcon::~TTrayIcon() { FTray.hide(); }

void TTrayIcon::SetAnimate(bool Value) {
  if (Value) FTimer.start();
  else FTimer.stop();
}

bool TTrayIcon::Enabled() const { return FEnabled && QSystemTrayIcon::isSystemTrayAvailable(); }

void TTrayIcon::SetEnabled(bool Value) {
  FEnabled = Value;
  FTray.setVisible(Value);
}

void TTrayIcon::SetHint(const QString& Value) {
  QString Cut = Value.left(kHintLength);
  // Never half of a surrogate pair.
  if (Cut.size() == kHintLength && Cut.back().isHighSurrogate()) Cut.chop(1);
  if (Cut == FHint) return;
  FHint = Cut;
  FTray.setToolTip(FHint);
}

void TTrayIcon::SetIcons(const QList<QIcon>& Value) {
  FIcons = Value;
  // Reapplies the current index so that the shown icon follows the new list, or falls back to the
  // window icon when the index is out of range.
  SetIconIndex(FIconIndex);
}

void TTrayIcon::SetIconIndex(int Value) {
  FIconIndex = Value;
  const bool InList = Value >= 0 && Value < FIcons.size();
  FTray.setIcon(InList ? FIcons[Value] : QApplication::windowIcon());
}

void TTrayIcon::AnimationStep() {
  if (FIcons.isEmpty()) return;
  // Wraps after the last icon: with three icons the index runs 0, 1, 2, 0.
  SetIconIndex(FIconIndex < FIcons.size() - 1 ? FIconIndex + 1 : 0);
}

void TTrayIcon::SetWindow(QWindow* Window) {
  // Removes every connection from the old window to this object before following the new one.
  if (FWindow) disconnect(FWindow, nullptr, this, nullptr);
  FWindow = Window;
  if (Window) connect(Window, &QWindow::windowStateChanged, this, &TTrayIcon::WindowStateChanged);
}

void TTrayIcon::WindowStateChanged(Qt::WindowState State) {
  if (State != Qt::WindowMinimized) return;
  // Without a tray host the taskbar entry is the only way back: it stays.
  if (Enabled() && FHideOnMinimize && FWindow) FWindow->hide();
  emit minimizeApp();
}

void TTrayIcon::Activated(QSystemTrayIcon::ActivationReason Reason) {
  switch (Reason) {
    case QSystemTrayIcon::Trigger: Dispatch(TTrayClick::LeftClick, &TTrayIcon::lButtonDown); break;
    case QSystemTrayIcon::DoubleClick:
      Dispatch(TTrayClick::LeftDoubleClick, &TTrayIcon::lButtonDblClick);
      break;
    case QSystemTrayIcon::Context: Dispatch(TTrayClick::RightClick, &TTrayIcon::rButtonDown); break;
    default: break;
  }
}

void TTrayIcon::Dispatch(TTrayClick Click, void (TTrayIcon::*Event)()) {
  // When both are bound to the same click, Restore runs before the menu opens; it is skipped if
  // the menu is already showing.
  if (FRestoreOn == Click) Restore();
  if (FPopupMenuOn == Click) ShowPopupMenu();
  emit(this->*Event)();
}

void TTrayIcon::ShowPopupMenu() {
  if (!FPopupMenu || FMenuShowing) return;
  FMenuShowing = true;
  // Single-shot, so each popup adds one connection that clears the flag when the menu hides and
  // then goes away.
  connect(
      FPopupMenu, &QMenu::aboutToHide, this, [this] { FMenuShowing = false; },
      Qt::SingleShotConnection);
  FPopupMenu->popup(QCursor::pos());
}

void TTrayIcon::Restore() {
  // FRestoring stops a handler of these signals from re-entering Restore.
  if (FMenuShowing || FRestoring) return;
  FRestoring = true;
  emit restoreRequested();
  emit restoreApp();
  FRestoring = false;
}

}  // namespace vemro
