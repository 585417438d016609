#pragma once
// TTrayIcon: the program's icon in the notification area (StatusNotifierItem or XEmbed,
// through QSystemTrayIcon). It turns presses on the icon into events, restores the
// program or pops up its menu on the chosen press, cycles through Icons when animated,
// and hides the window's taskbar entry while the window is minimised, so that the icon is
// the way back.
//
// Where no tray host runs, Enabled reads false and nothing fails; the icon stays asked
// for and appears when a host starts later. Qt reports presses and double clicks on the
// icon, never releases: the ...Up events and clicks never fire here.

#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

class QWindow;

namespace vemro {

enum class TTrayClick {
  None,
  LeftClick,
  LeftDoubleClick,
  LeftRelease,
  RightClick,
  RightDoubleClick,
  RightRelease
};

class TTrayIcon : public QObject {
  Q_OBJECT

public:
  // The tooltip keeps this many characters.
  static constexpr int kHintLength = 127;

  explicit TTrayIcon(QObject* Parent = nullptr);
  ~TTrayIcon() override;

  bool Animate() const { return FTimer.isActive(); }
  virtual void SetAnimate(bool Value);
  // The icon is asked for and a tray host shows it.
  bool Enabled() const;
  virtual void SetEnabled(bool Value);
  bool HideOnMinimize() const { return FHideOnMinimize; }
  void SetHideOnMinimize(bool Value) { FHideOnMinimize = Value; }
  QString Hint() const { return FHint; }
  virtual void SetHint(const QString& Value);
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* Menu) { FPopupMenu = Menu; }
  QList<QIcon> Icons() const { return FIcons; }
  virtual void SetIcons(const QList<QIcon>& Value);
  int IconIndex() const { return FIconIndex; }
  virtual void SetIconIndex(int Value);
  int Interval() const { return FTimer.interval(); }
  virtual void SetInterval(int Value) { FTimer.setInterval(Value); }
  TTrayClick RestoreOn() const { return FRestoreOn; }
  void SetRestoreOn(TTrayClick Value) { FRestoreOn = Value; }
  TTrayClick PopupMenuOn() const { return FPopupMenuOn; }
  void SetPopupMenuOn(TTrayClick Value) { FPopupMenuOn = Value; }

  // The window the icon stands for: minimising it hides its taskbar entry.
  void SetWindow(QWindow* Window);
  // The icon as it is shown now.
  QIcon CurrentIcon() const { return FTray.icon(); }
  bool MenuShowing() const { return FMenuShowing; }

  // What the tray host reports of a press on the icon.
  void Activated(QSystemTrayIcon::ActivationReason Reason);
  // Brings the program up, unless the menu is open.
  void Restore();

signals:
  void lButtonDown();
  void lButtonUp();
  void lButtonDblClick();
  void rButtonDown();
  void rButtonUp();
  void rButtonDblClick();
  void balloonHintHide();
  void balloonHintClose();
  void balloonHintClick();
  void minimizeApp();
  void restoreApp();
  void endSession();
  void queryEndSession(bool* CanEnd);
  // Restore asks whoever owns the window to bring it up.
  void restoreRequested();

private:
  void Dispatch(TTrayClick Click, void (TTrayIcon::*Event)());
  void ShowPopupMenu();
  void WindowStateChanged(Qt::WindowState State);
  void AnimationStep();

  QSystemTrayIcon FTray;
  QTimer FTimer;
  bool FEnabled = true;
  bool FHideOnMinimize = true;
  QString FHint;
  QPointer<QMenu> FPopupMenu;
  QList<QIcon> FIcons;
  int FIconIndex = 0;
  TTrayClick FRestoreOn = TTrayClick::LeftDoubleClick;
  TTrayClick FPopupMenuOn = TTrayClick::RightRelease;
  QPointer<QWindow> FWindow;
  bool FMenuShowing = false;
  bool FRestoring = false;
};

}  // namespace vemro
