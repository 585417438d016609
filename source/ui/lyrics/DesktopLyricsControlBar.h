#pragma once
// The desktop lyrics control bar: it comes up over the lyrics window while the pointer
// is on the letters and hides itself 1 to 3 s after the pointer last moved over it or
// them. Its buttons (lyrics half a second later / earlier, text smaller / larger, wrong
// lyrics, lock, search, close) on a black
// strip, and below it a transparent surface that still takes the mouse: dragging the
// strip or that surface moves the bar and the lyrics window together.

#include "base/Dispatcher.h"
#include "lyrics/LyricsUiInterfaces.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <span>

class QToolButton;

namespace vemro {

class TCompositorWatch;
class TDesktopLyricsWindow;
class TLyricsSearchDialog;
class TLyricThreadKeeper;

class TDesktopLyricsControlBar : public QWidget {
  Q_OBJECT
public:
  static constexpr int kStripHeight = 55;

  // Placed from Lyrics, which must be created first; hidden.
  TDesktopLyricsControlBar(TDesktopLyricsWindow& Lyrics, IDispatcher& Dispatcher);
  ~TDesktopLyricsControlBar() override;

  // The player; null closes an open search dialog and ends the searches it left running
  // (before the player's lyrics service goes).
  void SetHost(ILyricsHost* Host);

  void ShiftLater();
  void ShiftEarlier();
  // "Wrong lyrics": the shown lyrics are never shown for this song again.
  void RefuseShownLyrics();
  void OpenSearchDialog();
  void Smaller();
  void Larger();
  void LockLyrics();
  void CloseLyrics();
  void CheckHover();
  // The drag surfaces' mouse: At in the pressed surface's coordinates, Surface where that
  // surface lies in the bar, Global the pointer on the screen.
  void StartDrag(Qt::MouseButton Button, QPointF At);
  void Drag(QPoint Surface, QPoint Global);
  void EndDrag(Qt::MouseButton Button);

  // The pointer over the lyrics' letters.
  void LyricsHovered();
  bool HideTimerEnabled() const { return FHideTimer->Enabled(); }
  TLyricsSearchDialog* SearchDialog() const;
  // Searches and downloads of closed dialogs that have not ended yet.
  size_t ThreadsLeftRunning() const;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // The hover check runs only while the bar is up: a hidden bar has nothing to hide.
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

private:
  void FormCreate();
  void DragByLetters(QEvent* Event);
  // Placed above the lyrics window and as wide, its transparent surface over the letters.
  void FollowLyrics();
  struct TButton {
    int Glyph;
    QString Hint;
    void (TDesktopLyricsControlBar::*Click)();
  };
  void AddButtonRow(std::span<const TButton> Buttons, int FirstX, int Step);
  QToolButton* AddButton(QWidget* Strip, QPoint At, int Glyph, const QString& Hint,
                         void (TDesktopLyricsControlBar::*Click)());

  TDesktopLyricsWindow& FLyrics;
  IDispatcher& FDispatcher;
  ILyricsHost* FHost = nullptr;
  bool FDragging = false;
  bool FMoved = false;  // by the drag going on
  int32_t FDownX = 0;
  int32_t FDownY = 0;
  std::unique_ptr<ITimer> FHoverCheckTimer;
  std::unique_ptr<ITimer> FHideTimer;
  QPointer<TLyricsSearchDialog> FDialog;
  std::unique_ptr<TLyricThreadKeeper> FKeeper;
  QWidget* FStripSurface = nullptr;   // the black strip with the buttons
  QWidget* FLetterSurface = nullptr;  // transparent, over the lyrics' letters
  std::unique_ptr<TCompositorWatch> FCompositor;
};

}  // namespace vemro
