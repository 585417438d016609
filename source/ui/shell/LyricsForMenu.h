#pragma once
// The "lyrics for" menu: whose music the desktop lyrics follow, Vemro's, whichever player
// plays, or one of the players on the desktop. Filled afresh each time it opens.

#include "platform/MprisFollower.h"

#include <QActionGroup>
#include <QMenu>

#include <functional>
#include <string>

namespace vemro {

class TLyricsForMenu : public QMenu {
  Q_OBJECT

public:
  // Current gives the choice in force; Choose is called with the one the user picks.
  TLyricsForMenu(const TMprisFollower& Players, std::function<std::string()> Current,
                 std::function<void(const std::string&)> Choose, QWidget* Parent = nullptr);

private:
  void Fill();

  const TMprisFollower& FPlayers;
  std::function<std::string()> FCurrent;
  std::function<void(const std::string&)> FChoose;
  QActionGroup* FGroup;  // one choice checked
};

}  // namespace vemro
