/*
 * Rebuilds the entries on construction and before each opening: one checkable action per
 * view-model name, with the current index ticked. Picking an entry sets that index on the
 * view-model.
 */
#include "ui/shell/LyricsForMenu.h"

namespace vemro {

TLyricsForMenu::TLyricsForMenu(TMainViewModel& View, QWidget* Parent)
    : QMenu(tr("歌词来源"), Parent), FView(View), FGroup(new QActionGroup(this)) {
  connect(this, &QMenu::aboutToShow, this, &TLyricsForMenu::Fill);
  Fill();
}

void TLyricsForMenu::Fill() {
  clear();
  FView.refreshLyricsFor();
  const QStringList& Names = FView.LyricsForNames();
  for (int Index = 0; Index < Names.size(); ++Index) {
    QAction* Action = addAction(Names[Index]);
    Action->setCheckable(true);
    Action->setChecked(Index == FView.LyricsForIndex());
    Action->setActionGroup(FGroup);
    connect(Action, &QAction::triggered, this, [this, Index] { FView.setLyricsFor(Index); });
  }
}

}  // namespace vemro
