#pragma once
// The "lyrics for" menu: whose music the desktop lyrics follow, Vemro's, whichever player
// plays, or one of the players on the desktop. Filled afresh from the view-model each time it
// opens, so that it and the settings panel show the same choice.

#include "app/MainViewModel.h"

#include <QActionGroup>
#include <QMenu>

namespace vemro {

class TLyricsForMenu : public QMenu {
  Q_OBJECT

public:
  explicit TLyricsForMenu(TMainViewModel& View, QWidget* Parent = nullptr);

private:
  void Fill();

  TMainViewModel& FView;
  QActionGroup* FGroup;  // one choice checked
};

}  // namespace vemro
