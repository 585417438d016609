#include "ui/shell/LyricsForMenu.h"

namespace vemro {

TLyricsForMenu::TLyricsForMenu(const TMprisFollower& Players, std::function<std::string()> Current,
                               std::function<void(const std::string&)> Choose, QWidget* Parent)
    : QMenu(tr("歌词来源"), Parent),
      FPlayers(Players),
      FCurrent(std::move(Current)),
      FChoose(std::move(Choose)),
      FGroup(new QActionGroup(this)) {
  connect(this, &QMenu::aboutToShow, this, &TLyricsForMenu::Fill);
  Fill();
}

void TLyricsForMenu::Fill() {
  clear();
  for (const TLyricsForChoice& Choice : LyricsForChoices(FPlayers.Players(), FCurrent())) {
    QString Label = QString::fromStdString(Choice.Label);
    if (Choice.Value == kLyricsForVemro) Label = QStringLiteral("Vemro");
    else if (Choice.Value == kLyricsForAuto) Label = tr("自动（正在播放的播放器）");
    QAction* Action = addAction(Label);
    Action->setCheckable(true);
    Action->setChecked(Choice.Chosen);
    Action->setActionGroup(FGroup);
    connect(Action, &QAction::triggered, this, [this, Value = Choice.Value] { FChoose(Value); });
  }
}

}  // namespace vemro
