/*
 * Hosts the QML main window in a frameless, fixed-size QQuickView and joins it to the view-model.
 * The scene gets the view-model as "vm" and this object as "win", and calls its lowercase methods
 * for moving, menus, hints, choice popups and dropped paths. The window's clickable and shown area
 * follows the scene's shapeRects property and the compositor's state. One menu serves both the
 * scene and the tray icon, and its check marks follow view-model signals. A window-manager close
 * and the tray's restore both go through the view-model.
 */
#include "ui/main_window/MainWindow.h"

#include "app/MainViewModel.h"
#include "platform/X11Window.h"
#include "ui/shell/AppIcon.h"
#include "ui/shell/Dialogs.h"

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QRegion>
#include <QScreen>
#include <QToolTip>

namespace vemro {

// Must run before any Quick window exists, since the graphics API applies only to windows created
// after it is set; it always returns true.
bool TMainWindow::BeforeFirstWindow() {
  // Qt Quick's own rasteriser: a third of the memory of Mesa's software OpenGL, and the
  // scene is a few flat panels. Qt's own variables still choose another.
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") &&
      qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QApplication::setWindowIcon(AppIcon());
  return true;
}

TMainWindow::TMainWindow(TMainViewModel& View, QObject* Parent) : QObject(Parent), FVm(View) {
  // Closing goes through the view-model; a hidden (minimised-to-tray) window is no reason to end.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  PlaceWindow();
  // The compositor's state changes only how round parts are cut, so the callback ignores the flag
  // and recomputes the whole shape. The watch is made before LoadScene so the first UpdateShape
  // already sees it.
  FCompositor = std::make_unique<TCompositorWatch>(FView, [this](bool) { UpdateShape(); });
  LoadScene();
  BuildMainMenu();
  SetUpTray();
  connect(&FVm, &TMainViewModel::raiseRequested, this, &TMainWindow::Raise);
  FView.installEventFilter(this);
  ConnectQuestions();

  SetWindowClass(FView, "vemro");
  FView.show();
  FView.requestActivate();
}

// Equal minimum and maximum sizes fix the window's size, and the transparent colour leaves the
// look to the scene and the mask. The window is centred on its screen's available area with
// integer halves: a 600-pixel-wide window on a 1920-pixel area at x 0 would sit at x 660.
void TMainWindow::PlaceWindow() {
  FView.setFlags(Qt::Window | Qt::FramelessWindowHint);
  FView.setColor(Qt::transparent);
  FView.setTitle(QStringLiteral("Vemro4"));
  FView.resize(kWidth, kHeight);
  FView.setMinimumSize({kWidth, kHeight});
  FView.setMaximumSize({kWidth, kHeight});
  FView.setResizeMode(QQuickView::SizeViewToRootObject);
  if (QScreen* Screen = FView.screen()) {
    const QRect Desktop = Screen->availableGeometry();
    FView.setPosition(Desktop.x() + (Desktop.width() - kWidth) / 2,
                      Desktop.y() + (Desktop.height() - kHeight) / 2);
  }
}

void TMainWindow::LoadScene() {
  // The hint is single-shot, shown 600 ms after the last start at the cursor's position then, with
  // FHint as it is at that moment.
  FHintDelay.setSingleShot(true);
  FHintDelay.setInterval(600);
  connect(&FHintDelay, &QTimer::timeout, this,
          [this] { QToolTip::showText(QCursor::pos(), FHint); });

  QQmlContext* Context = FView.rootContext();
  // The context properties are set before setSource, so the scene's bindings find them when it
  // loads.
  Context->setContextProperty("vm", &FVm);
  Context->setContextProperty("win", this);
  Context->setContextProperty("uiFont", UiFontFamily());
  FView.setSource(QUrl("qrc:/qt/qml/Vemro/Main/qml/MainWindow.qml"));
  if (QQuickItem* Root = FView.rootObject())
    QQmlProperty(Root, "shapeRects").connectNotifySignal(this, SLOT(UpdateShape()));
  UpdateShape();
}

void TMainWindow::SetUpTray() {
  FTray.SetHint(QStringLiteral("Vemro"));
  FTray.SetPopupMenu(&FMainMenu);
  FTray.SetRestoreOn(TTrayClick::LeftClick);
  FTray.SetPopupMenuOn(TTrayClick::RightClick);
  FTray.SetWindow(&FView);
  // Restoring from the tray asks the view-model instead of showing the window directly.
  connect(&FTray, &TTrayIcon::restoreRequested, &FVm, &TMainViewModel::raiseWindow);
}

TMainWindow::~TMainWindow() {
  // Stops the pending hint so its timer cannot show a tooltip while the window is being destroyed.
  cancelHint();
  // The scene goes before the view-model and the list it binds to.
  FView.setSource({});
}

// Returns the first installed family in the listed order, else the system's general font. For
// example, with only "Noto Sans CJK SC" installed, that family is returned.
QString TMainWindow::UiFontFamily() {
  const QStringList Installed = QFontDatabase::families();
  for (const char* Family : {"宋体", "SimSun", "Noto Sans CJK SC", "Noto Serif CJK SC",
                             "WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Droid Sans Fallback"})
    if (Installed.contains(QString::fromUtf8(Family))) return QString::fromUtf8(Family);
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

bool TMainWindow::eventFilter(QObject* Watched, QEvent* Event) {
  // The window manager's close is the close button's: the program decides when to go.
  if (Watched == &FView && Event->type() == QEvent::Close) {
    // Ignoring the event keeps the window open, and returning true keeps the view from handling
    // it; the view-model's quit decides what happens.
    Event->ignore();
    FVm.quit();
    return true;
  }
  return QObject::eventFilter(Watched, Event);
}

// The order of the calls is the menu's order; the desktop-lyrics entries come before the last
// separator and the quit entry.
void TMainWindow::BuildMainMenu() {
  FMainMenu.addAction(tr("Vemro官网"), &FVm, &TMainViewModel::openHomePage);
  FMainMenu.addSeparator();
  FMainMenu.addAction(tr("添加音乐"), &FVm, &TMainViewModel::addFilesFromDialog);
  FMainMenu.addSeparator();
  FMainMenu.addAction(tr("播放/暂停"), &FVm, &TMainViewModel::togglePlay);
  FMainMenu.addAction(tr("上一首"), &FVm, &TMainViewModel::playPrevious);
  FMainMenu.addAction(tr("下一首"), &FVm, &TMainViewModel::playNext);
  FMainMenu.addSeparator();
  FMainMenu.addAction(tr("歌词不对"), &FVm, &TMainViewModel::refuseShownLyrics);
  FMainMenu.addAction(tr("这首歌没有歌词"), &FVm, &TMainViewModel::markNoLyrics);
  AddDesktopLyricsEntries();
  FMainMenu.addSeparator();
  FMainMenu.addAction(tr("退出"), &FVm, &TMainViewModel::quit);
}

// Inserts Menu before the last separator, which is the one above the quit entry as BuildMainMenu
// builds the menu; with no separator at all, a null position makes insertMenu append.
void TMainWindow::AddMenu(QMenu& Menu) {
  const QList<QAction*> Actions = FMainMenu.actions();
  QAction* LastSeparator = nullptr;
  for (QAction* Action : Actions)
    if (Action->isSeparator()) LastSeparator = Action;
  FMainMenu.insertMenu(LastSeparator, &Menu);
}

// A click toggles the mark by itself, and then Follow sets it to the view-model's value whenever
// Changed is emitted. The first Follow makes the initial mark right, and using Entry as context
// ends the connection with the entry.
void TMainWindow::AddCheckedEntry(const QString& Text, void (TMainViewModel::*Toggle)(),
                                  bool (TMainViewModel::*Checked)() const,
                                  void (TMainViewModel::*Changed)()) {
  QAction* Entry = FMainMenu.addAction(Text, &FVm, Toggle);
  Entry->setCheckable(true);
  auto Follow = [this, Entry, Checked] { Entry->setChecked((FVm.*Checked)()); };
  Follow();
  connect(&FVm, Changed, Entry, Follow);
}

// The desktop lyrics' entries, together; the menu is the tray icon's too, so a locked
// window can always be unlocked from here.
void TMainWindow::AddDesktopLyricsEntries() {
  AddCheckedEntry(tr("锁定桌面歌词"), &TMainViewModel::toggleLyricsLock,
                  &TMainViewModel::LyricsLocked, &TMainViewModel::lyricsLockedChanged);
  AddCheckedEntry(tr("暂停时隐藏歌词"), &TMainViewModel::toggleHideLyricsWhenPaused,
                  &TMainViewModel::HideLyricsWhenPaused,
                  &TMainViewModel::hideLyricsWhenPausedChanged);

  FMainMenu.addAction(tr("还原桌面歌词位置"), &FVm, &TMainViewModel::resetLyricsPlace);

  // Each name's index is passed to setter and compared with the getter, so the names' order must
  // match the view-model's numbering of the choices.
  AddChoiceMenu(tr("翻译歌词"), {tr("与原文相同"), tr("小一号"), tr("不显示")},
                &TMainViewModel::setLyricsSecondLine, &TMainViewModel::LyricsSecondLine,
                &TMainViewModel::lyricsSecondLineChanged);
  AddChoiceMenu(tr("卡拉OK填色"),
                {tr("自动（有逐字时间时逐字）"), tr("逐字"), tr("逐行"), tr("关闭")},
                &TMainViewModel::setLyricsFill, &TMainViewModel::LyricsFill,
                &TMainViewModel::lyricsFillChanged);
}

// A submenu of exclusive choices, the checked one following Current.
void TMainWindow::AddChoiceMenu(const QString& Title, const QStringList& Names,
                                void (TMainViewModel::*Choose)(int),
                                int (TMainViewModel::*Current)() const,
                                void (TMainViewModel::*Changed)()) {
  QMenu* Menu = FMainMenu.addMenu(Title);
  // The group, owned by the submenu, keeps the choices exclusive.
  auto* Choices = new QActionGroup(Menu);
  for (int Index = 0; Index < Names.size(); ++Index) {
    QAction* Choice =
        Menu->addAction(Names[Index], &FVm, [this, Choose, Index] { (FVm.*Choose)(Index); });
    Choice->setCheckable(true);
    Choice->setActionGroup(Choices);
    auto Follow = [this, Choice, Current, Index] { Choice->setChecked((FVm.*Current)() == Index); };
    Follow();
    connect(&FVm, Changed, Choice, Follow);
  }
}

void TMainWindow::ConnectQuestions() {
  // The dialogs open over the view, and their answers go back to the view-model through callbacks
  // that capture only the view-model.
  connect(&FVm, &TMainViewModel::filesRequested, this, [this](const QString& Filter) {
    ChooseFilesDialog(&FView, Filter,
                      [Vm = &FVm](const QStringList& Files) { Vm->filesChosen(Files); });
  });
  connect(&FVm, &TMainViewModel::folderRequested, this,
          [this](const QString& Title, const QString& Start) {
            BrowseForFolder(&FView, Title, Start,
                            [Vm = &FVm](const QString& Folder) { Vm->folderChosen(Folder); });
          });
}

// Each shapeRects entry is x, y, width, height and an optional "round"; entries with fewer than
// four values are skipped. toAlignedRect rounds outward: (10.5, 0, 20, 20) becomes x 10 with width
// 21. With no compositor watch the window counts as composited.
void TMainWindow::UpdateShape() {
  QQuickItem* Root = FView.rootObject();
  if (!Root) return;
  // The panels take the clicks; everything else of the window lets them through. The
  // shape bounds what is shown as well, so without a compositor, which would show the
  // corners of a round part black, a round part is cut round.
  const bool Composited = !FCompositor || FCompositor->Composited();
  QRegion Shape;
  for (const QVariant& Rect : Root->property("shapeRects").toList()) {
    const QVariantList R = Rect.toList();
    if (R.size() < 4) continue;
    const QRect Box =
        QRectF(R[0].toReal(), R[1].toReal(), R[2].toReal(), R[3].toReal()).toAlignedRect();
    const bool Round = R.size() > 4 && R[4].toString() == QLatin1String("round");
    Shape += Round && !Composited ? QRegion(Box, QRegion::Ellipse) : QRegion(Box);
  }
  // An empty mask would mean "no shape": the whole window.
  if (Shape.isEmpty()) Shape = QRegion(0, 0, 1, 1);
  FView.setMask(Shape);
}

// Returns true when the window system moves the window itself. Otherwise it records the cursor and
// window positions, and each later dragMove keeps the offset between them.
bool TMainWindow::startMove() {
  if (FView.startSystemMove()) return true;
  FMoveFromCursor = QCursor::pos();
  FMoveFromWindow = FView.position();
  return false;
}

void TMainWindow::dragMove() {
  FView.setPosition(FMoveFromWindow + QCursor::pos() - FMoveFromCursor);
}

// X and Y go to popup unchanged, as global coordinates.
void TMainWindow::showMenu(int X, int Y) { FMainMenu.popup(QPoint(X, Y)); }

void TMainWindow::requestHint(const QString& Text) {
  // Each non-empty request restarts the timer, so the hint shows 600 ms after the last request.
  FHint = Text;
  if (!Text.isEmpty()) FHintDelay.start();
}

void TMainWindow::cancelHint() {
  FHintDelay.stop();
  QToolTip::hideText();
}

// A fresh menu for each call, deleted later once it hides. The entries are not grouped; the only
// check mark is on Current, and a choice calls Chosen with its index.
void TMainWindow::popupChoices(const QStringList& Items, int Current, int X, int Y, int Width,
                               QJSValue Chosen) {
  auto* Menu = new QMenu;
  connect(Menu, &QMenu::aboutToHide, Menu, &QObject::deleteLater);
  Menu->setMinimumWidth(Width);
  for (int I = 0; I < Items.size(); ++I) {
    QAction* Action = Menu->addAction(Items[I]);
    Action->setCheckable(true);
    Action->setChecked(I == Current);
    connect(Action, &QAction::triggered, this, [Chosen, I]() mutable { Chosen.call({I}); });
  }
  Menu->popup(QPoint(X, Y));
}

// URLs that are not local files are dropped; the others keep their order.
QStringList TMainWindow::localPaths(const QList<QUrl>& Urls) const {
  QStringList Paths;
  for (const QUrl& Url : Urls)
    if (Url.isLocalFile()) Paths.append(Url.toLocalFile());
  return Paths;
}

// Clears only the minimised state and keeps any other window states, then shows, raises and asks
// for focus.
void TMainWindow::Raise() {
  FView.show();
  FView.setWindowStates(FView.windowStates() & ~Qt::WindowMinimized);
  FView.raise();
  FView.requestActivate();
}

}  // namespace vemro
