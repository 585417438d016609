#pragma once
// The desktop lyrics control bar: it comes up over the lyrics window while the pointer
// is on the letters and hides itself 1 to 3 s after the pointer last moved over it or
// them. Four buttons (lyrics half a second later / earlier, search, close) on a black
// strip, and below it a transparent surface that still takes the mouse: dragging the
// strip or that surface moves the bar and the lyrics window together.

#include "function/Dispatcher.h"
#include "lyrics/DesktopLyrics.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>

class QToolButton;

namespace vemro {

class TPelmarDeskTopLrc;
class TPelmarSlrc;
class TLyricThreadKeeper;

class TPelmarDlrcButton : public QWidget {
  Q_OBJECT
public:
  static constexpr int kStripHeight = 55;

  // Placed from Lyrics, which must be created first; hidden.
  TPelmarDlrcButton(TPelmarDeskTopLrc& Lyrics, IDispatcher& Dispatcher);
  ~TPelmarDlrcButton() override;

  // The player; null closes an open search dialog and ends the searches it left running
  // (before the player's lyrics service goes).
  void SetHost(ILyricsHost* Host);

  void btn_b5Click();
  void btn_f5Click();
  void btn_shClick();
  void btn_closeClick();
  void tmr_ckTimer();
  void tmr_hideTimer();
  // The drag surfaces' mouse: At in the pressed surface's coordinates, Surface where that
  // surface lies in the bar, Global the pointer on the screen.
  void Rectangle1MouseDown(Qt::MouseButton Button, QPointF At);
  void Rectangle1MouseMove(QPoint Surface, QPoint Global);
  void Rectangle1MouseUp(Qt::MouseButton Button);

  // The pointer over the lyrics' letters.
  void LyricsHovered();
  bool HideTimerEnabled() const { return tmr_hide->Enabled(); }
  TPelmarSlrc* SearchDialog() const;
  // Searches and downloads of closed dialogs that have not ended yet.
  size_t ThreadsLeftRunning() const;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void FormCreate();
  QToolButton* AddButton(QWidget* Strip, QPoint At, int Glyph, const QString& Hint, void (TPelmarDlrcButton::*Click)());

  TPelmarDeskTopLrc& FLyrics;
  IDispatcher& FDispatcher;
  ILyricsHost* FHost = nullptr;
  bool FDragging = false;
  int32_t FDownX = 0;
  int32_t FDownY = 0;
  std::unique_ptr<TTimer> tmr_ck;
  std::unique_ptr<TTimer> tmr_hide;
  QPointer<TPelmarSlrc> FDialog;
  std::unique_ptr<TLyricThreadKeeper> FKeeper;
};

}  // namespace vemro
