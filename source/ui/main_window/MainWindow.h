#pragma once
// The main window: a frameless, transparent Qt Quick scene of two panels (player and
// playlist), bound to the view-model, with the main menu, the tray icon and the
// platform's dialogs. It keeps no state of the player: QML shows the view-model's
// properties and calls its handlers; this class only does for QML what needs a window
// or a widget (shape, moving, menus, hints, dialogs).

#include "ui/shell/TrayIcon.h"

#include <QJSValue>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QQuickView>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <memory>

namespace vemro {

class TCompositorWatch;
class TMainViewModel;

class TMainWindow : public QObject {
  Q_OBJECT

public:
  static constexpr int kWidth = 1008;
  static constexpr int kHeight = 768;

  // Shows the window, centred on the screen, fading in.
  explicit TMainWindow(TMainViewModel& View, QObject* Parent = nullptr);
  ~TMainWindow() override;

  QQuickView& Window() { return FView; }
  // The first installed of 宋体 / SimSun and the CJK fonts that stand in for it.
  static QString UiFontFamily();

  // For QML.
  // Moves the window with the mouse: through the window manager where there is one
  // (true), else dragMove follows the pointer from here.
  Q_INVOKABLE bool startMove();
  Q_INVOKABLE void dragMove();
  // pm_main with its top-left corner at the screen point (X, Y).
  Q_INVOKABLE void showMenu(int X, int Y);
  // The hint of the element under the mouse, after the usual pause.
  Q_INVOKABLE void requestHint(const QString& Text);
  Q_INVOKABLE void cancelHint();
  // A drop-down list of Items under a box at the screen point (X, Y); Chosen(index)
  // follows when one is picked.
  Q_INVOKABLE void popupChoices(const QStringList& Items, int Current, int X, int Y, int Width,
                                QJSValue Chosen);
  Q_INVOKABLE QStringList localPaths(const QList<QUrl>& Urls) const;
  // Menu joins the main and tray menu, above its last part.
  void AddMenu(QMenu& Menu);

public slots:
  // Up from the tray, the taskbar or minimised, in front and active.
  void Raise();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private slots:
  void UpdateShape();

private:
  void PlaceWindow();
  void LoadScene();
  void BuildMainMenu();
  void AddDesktopLyricsEntries();
  // An entry with a tick that follows the view-model's property.
  void AddCheckedEntry(const QString& Text, void (TMainViewModel::*Toggle)(),
                       bool (TMainViewModel::*Checked)() const, void (TMainViewModel::*Changed)());
  void AddChoiceMenu(const QString& Title, const QStringList& Names,
                     void (TMainViewModel::*Choose)(int), int (TMainViewModel::*Current)() const,
                     void (TMainViewModel::*Changed)());
  void SetUpTray();
  void ConnectQuestions();

  // What must be settled before the first Qt Quick window exists.
  static bool BeforeFirstWindow();

  TMainViewModel& FVm;
  bool FSettled = BeforeFirstWindow();  // before the view
  QQuickView FView;
  QMenu FMainMenu;
  TTrayIcon FTray;
  QTimer FHintDelay;
  QString FHint;
  QPoint FMoveFromCursor;
  QPoint FMoveFromWindow;
  std::unique_ptr<TCompositorWatch> FCompositor;
};

}  // namespace vemro
