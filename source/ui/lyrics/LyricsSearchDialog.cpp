/*
 * Builds the frameless, fixed-size search dialog and runs its two background tasks. Search starts
 * a TLyricSearchTask that hands result rows back through AddRow, and DownloadSelected starts a
 * TLyricDownloadTask for the selected row's id. Each task's completion passes through Completion,
 * which calls the dialog's handler only while the dialog still exists, and otherwise has the
 * keeper drop the task. While a task runs, its member is set and its button shows a running label,
 * until the matching Done handler resets both. The three mouse handlers let the dialog be dragged
 * by its background.
 */
#include "ui/lyrics/LyricsSearchDialog.h"

#include "ui/lyrics/DesktopLyricsWindow.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include <algorithm>

namespace vemro {
namespace {

// The item data role under which each result row keeps the service's id in column 0;
// DownloadSelected reads it back with toInt.
constexpr int kIdRole = Qt::UserRole;

// The # selectors match the object names that Place gives in FormCreate, so renaming a widget
// there silently drops its style.
constexpr const char* kStyle = R"(
QWidget { color: #FFFFFF; }
#SMain { background: #000000; }
#Glow { background: #000000; }
QLineEdit { background: #1E1E1E; border: 1px solid #3C3C3C; border-radius: 3px; padding: 0 4px; }
QLineEdit:focus { border-color: #92FB93; }
QPushButton { background: #2A2A2A; border: 1px solid #3C3C3C; border-radius: 3px; }
QPushButton:hover { background: #3A4A3A; border-color: #92FB93; }
QPushButton:pressed { background: #203020; }
#CloseButton1 { background: transparent; border: none; font-size: 16px; }
#CloseButton1:hover { color: #92FB93; }
#FStatusLabel { color: #FF8A80; }
QTreeWidget { background: #000000; alternate-background-color: #141414; border: none; outline: 0; }
QTreeWidget::item { height: 25px; padding-top: 5px; }
QTreeWidget::item:hover { background: #23402A; }
QTreeWidget::item:selected { background: #2F6B3A; }
QScrollBar:vertical { width: 8px; background: #000000; }
QScrollBar::handle:vertical { background: #3C3C3C; border-radius: 4px; min-height: 20px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; }
)";

// Sets the object name that the style sheet's # selectors match and the geometry in the parent's
// coordinates, then returns the widget so that creating, naming and placing fit in one expression.
template <class TWidget>
TWidget* Place(TWidget* Widget, const char* Name, QRect Geometry) {
  Widget->setObjectName(QLatin1String(Name));
  Widget->setGeometry(Geometry);
  return Widget;
}

}  // namespace

// Removes every kept entry with Thread's address; an address that is not kept removes nothing. The
// shared_ptr<void> was made from a unique_ptr of the task's own type, so it still destroys the
// task through that type.
void TLyricThreadKeeper::Drop(const void* Thread) {
  std::erase_if(FThreads,
                [Thread](const std::shared_ptr<void>& Kept) { return Kept.get() == Thread; });
}

TLyricsSearchDialog::TLyricsSearchDialog(ILyricsHost& Host, IDispatcher& Dispatcher,
                                         TLyricThreadKeeper& Keeper, const TLyricTrack& Track)
    : FHost(Host), FDispatcher(Dispatcher), FKeeper(Keeper) {
  // The widgets must exist before the boxes are filled from Track, so the first search uses the
  // track's title and artist.
  FormCreate();
  FTitleEdit->setText(QString::fromStdString(Track.Title));
  FArtistEdit->setText(QString::fromStdString(Track.Artist));
}

TLyricsSearchDialog::~TLyricsSearchDialog() {
  // The search stops adding rows at once; whatever the threads still deliver is dropped.
  if (FListThread) FListThread->Stop();
  // Keep ignores null pointers, so a task whose Done handler already reset it adds nothing; a
  // handed-over task stays kept until its completion reaches Completion's else branch.
  FKeeper.Keep(std::move(FListThread));
  FKeeper.Keep(std::move(FTextThread));
}

void TLyricsSearchDialog::FormCreate() {
  // Deleting on close is what runs the destructor's handover of the tasks; the translucent,
  // frameless window leaves only Glow's shadow visible in the 10-pixel margin around SMain.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle(tr("歌词搜索"));
  setFixedSize(398, 238);
  setStyleSheet(QLatin1String(kStyle));
  QFont Small(LyricFontFamily(QStringLiteral("宋体")));
  Small.setPixelSize(12);
  setFont(Small);

  // Glow has SMain's rectangle and is created first, so it lies beneath it; its zero-offset shadow
  // with an 18-pixel blur forms the green halo, and SMain covers its middle.
  auto* Glow = Place(new QWidget(this), "Glow", {10, 10, 378, 218});
  Glow->setAttribute(Qt::WA_StyledBackground);
  auto* Effect = new QGraphicsDropShadowEffect(Glow);
  Effect->setColor(QColor(0x92, 0xFB, 0x93, 230));
  Effect->setBlurRadius(18);
  Effect->setOffset(0, 0);
  Glow->setGraphicsEffect(Effect);

  auto* SMain = Place(new QWidget(this), "SMain", {10, 10, 378, 218});
  SMain->setAttribute(Qt::WA_StyledBackground);
  auto* Close =
      Place(new QPushButton(QStringLiteral("×"), SMain), "CloseButton1", {349, 1, 20, 20});
  Close->setToolTip(tr("关闭"));
  // With WA_DeleteOnClose, closing also deletes the dialog.
  connect(Close, &QPushButton::clicked, this, &QDialog::close);
  auto* Label1 = Place(new QLabel(tr("歌曲名："), SMain), "Label1", {16, 28, 68, 15});
  auto* Label2 = Place(new QLabel(tr("歌手："), SMain), "Label2", {16, 58, 68, 15});
  for (QLabel* Label : {Label1, Label2}) Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FStatusLabel = Place(new QLabel(SMain), "FStatusLabel", {16, 3, 330, 18});
  FTitleEdit = Place(new QLineEdit(SMain), "FTitleEdit", {84, 25, 190, 22});
  FArtistEdit = Place(new QLineEdit(SMain), "FArtistEdit", {84, 55, 190, 22});
  FSearchButton = Place(new QPushButton(tr("搜索"), SMain), "FSearchButton", {289, 25, 80, 22});
  FDownloadButton =
      Place(new QPushButton(tr("下载歌词"), SMain), "FDownloadButton", {289, 55, 80, 22});
  connect(FSearchButton, &QPushButton::clicked, this, &TLyricsSearchDialog::Search);
  connect(FDownloadButton, &QPushButton::clicked, this, &TLyricsSearchDialog::DownloadSelected);
  // Enter in a box searches rather than pressing the dialog's default button.
  FSearchButton->setAutoDefault(false);
  FDownloadButton->setAutoDefault(false);
  Close->setAutoDefault(false);
  connect(FTitleEdit, &QLineEdit::returnPressed, this, &TLyricsSearchDialog::Search);
  connect(FArtistEdit, &QLineEdit::returnPressed, this, &TLyricsSearchDialog::Search);

  // Four columns: the row number, title, artist and the result's SS text; the list fills SMain
  // from y 89 to its bottom.
  FResultList = Place(new QTreeWidget(SMain), "FResultList", {0, 89, 378, 129});
  FResultList->setColumnCount(4);
  FResultList->setHeaderHidden(true);
  FResultList->setRootIsDecorated(false);
  FResultList->setAlternatingRowColors(true);
  FResultList->setMouseTracking(true);
  FResultList->setTextElideMode(Qt::ElideRight);
  FResultList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QHeaderView* Header = FResultList->header();
  Header->setStretchLastSection(false);
  Header->setMinimumSectionSize(20);
  // Columns 0, 2 and 3 are fixed at 30, 116 and 116 pixels, and the title column stretches over
  // the rest: 378 − 262 leaves 116 pixels, less any vertical scroll bar.
  for (int Column : {0, 2, 3}) Header->setSectionResizeMode(Column, QHeaderView::Fixed);
  Header->setSectionResizeMode(1, QHeaderView::Stretch);
  Header->resizeSection(0, 30);
  Header->resizeSection(2, 116);
  Header->resizeSection(3, 116);
  // A double click downloads; DownloadSelected still requires the current row to be selected.
  connect(FResultList, &QTreeWidget::itemDoubleClicked, this,
          &TLyricsSearchDialog::DownloadSelected);
}

void TLyricsSearchDialog::Open() {
  // QRect::center rounds down: on an available area of 1920×1040 at 0,0 the centre is (959, 519),
  // and the dialog's own centre is (198, 118), so it moves to (761, 401).
  const QRect Desktop = QGuiApplication::primaryScreen()->availableGeometry();
  move(Desktop.center() - rect().center());
  // The animation is owned by the dialog and deletes itself when it stops; opacity is set to 0
  // before show so the dialog never flashes at full opacity.
  auto* FadeIn = new QPropertyAnimation(this, "windowOpacity", this);
  FadeIn->setStartValue(0.0);
  FadeIn->setEndValue(1.0);
  FadeIn->setDuration(800);
  setWindowOpacity(0.0);
  show();
  FadeIn->start(QAbstractAnimation::DeleteWhenStopped);
}

QString TLyricsSearchDialog::StatusText() const { return FStatusLabel->text(); }

// The QPointer turns null once the dialog is deleted, so a completion that runs later never
// touches it; the keeper is captured by address because it outlives the dialog and must drop the
// task itself.
template <class TThread>
typename TThread::THandler TLyricsSearchDialog::Completion(
    void (TLyricsSearchDialog::*Done)(TThread&)) {
  // After the dialog has gone its threads belong to the keeper, which lets them go.
  return [Self = QPointer<TLyricsSearchDialog>(this), Keeper = &FKeeper, Done](TThread& Thread) {
    if (Self) (Self->*Done)(Thread);
    else Keeper->Drop(&Thread);
  };
}

void TLyricsSearchDialog::Search() {
  // Search also acts as stop: while a search runs, the button or Enter stops it, and the task
  // stays set until ListThreadDone resets it, so a new search takes another press after that.
  if (FListThread) {
    FListThread->Stop();
    return;
  }
  TLrcService* Service = FHost.LyricsService();
  if (!Service) {
    FStatusLabel->setText(tr("歌词服务不可用"));
    return;
  }
  FStatusLabel->clear();
  FSearchButton->setText(tr("停止"));
  FResultList->clear();
  // The cast picks the privately inherited ILrcRowSink as the sink that receives rows through
  // AddRow.
  FListThread = std::make_unique<TLyricSearchTask>(
      FDispatcher, *Service, static_cast<ILrcRowSink*>(this), FTitleEdit->text().toStdString(),
      FArtistEdit->text().toStdString(), std::string(),
      Completion(&TLyricsSearchDialog::ListThreadDone));
}

// Column 0 shows Number in white; the other columns are grey and carry their full text as a
// tooltip, because ElideRight may cut it. The service id is stored under kIdRole.
void TLyricsSearchDialog::AddRow(int32_t Number, const TLrcResult& Result) {
  auto* Item = new QTreeWidgetItem({QString::number(Number), QString::fromStdString(Result.Title),
                                    QString::fromStdString(Result.Artist),
                                    QString::fromStdString(Result.SS)});
  Item->setData(0, kIdRole, Result.Id);
  Item->setForeground(0, QColor(0xFF, 0xFF, 0xFF));
  for (int Column = 1; Column < 4; ++Column) {
    Item->setForeground(Column, QColor(0xBC, 0xB9, 0xB9));
    Item->setToolTip(Column, Item->text(Column));
  }
  FResultList->addTopLevelItem(Item);
}

// Resetting the task makes the next Search start a new one instead of stopping.
void TLyricsSearchDialog::ListThreadDone(TLyricSearchTask&) {
  FSearchButton->setText(tr("搜索"));
  FListThread.reset();
}

// Does nothing while a download runs, with no current row, with a current row that is not
// selected, or without a service. The track is captured now, so the text is saved for the song
// that was current at the click, not at arrival.
void TLyricsSearchDialog::DownloadSelected() {
  // A running download is never cut off: its text still arrives and is saved.
  if (FTextThread) return;
  const QTreeWidgetItem* Row = FResultList->currentItem();
  TLrcService* Service = FHost.LyricsService();
  if (!Row || !Row->isSelected() || !Service) return;
  FStatusLabel->clear();
  FDownloadButton->setText(tr("停止下载"));
  FDownloadTrack = FHost.CurrentLyricTrack();
  FTextThread =
      std::make_unique<TLyricDownloadTask>(FDispatcher, *Service, Row->data(0, kIdRole).toInt(),
                                           Completion(&TLyricsSearchDialog::TextThreadDone));
}

void TLyricsSearchDialog::TextThreadDone(TLyricDownloadTask& Thread) {
  // The text is copied out before the reset, because the reset destroys the download task; the
  // status then shows the host's reply, or a notice when no song was current at the click.
  const std::string Text = Thread.LrcText();
  FTextThread.reset();
  FDownloadButton->setText(tr("下载歌词"));
  if (!FDownloadTrack) {
    FStatusLabel->setText(tr("没有正在播放的歌曲，歌词未保存"));
    return;
  }
  FStatusLabel->setText(QString::fromStdString(FHost.AcceptSearchedLyrics(*FDownloadTrack, Text)));
}

void TLyricsSearchDialog::mousePressEvent(QMouseEvent* Event) {
  // Keeps the offset from the dialog's top-left corner to the pointer; only the left button starts
  // a drag.
  if (Event->button() == Qt::LeftButton) FDragFrom = Event->globalPosition().toPoint() - pos();
}

void TLyricsSearchDialog::mouseMoveEvent(QMouseEvent* Event) {
  // Each move keeps that offset, so the dialog follows the pointer without jumping.
  if (FDragFrom) move(Event->globalPosition().toPoint() - *FDragFrom);
}

void TLyricsSearchDialog::mouseReleaseEvent(QMouseEvent* Event) {
  // Only releasing the left button ends the drag.
  if (Event->button() == Qt::LeftButton) FDragFrom.reset();
}

}  // namespace vemro
