// The platform's dialogs: the engine's filter in Qt's form, and answers that arrive
// after the call has returned.

#include "QtTestApp.h"
#include "TempDir.h"
#include "ui/shell/Dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>

#include <optional>

namespace vemro {
namespace {

// Engine filters alternate name|patterns, with patterns separated by ';'. Each pair becomes "name
// (p1 p2)", and pairs are joined with ";;". A trailing ';' adds no pattern, and a name without
// patterns yields an empty filter.
TEST(DialogsTest, EngineFiltersBecomeQtFilters) {
  const struct {
    const char* Engine;
    const char* Qt;
  } Cases[] = {
      {"所有音乐|*.mp1;*.mp2;*.mp3", "所有音乐 (*.mp1 *.mp2 *.mp3)"},
      {"所有音乐|*.mp3;*.flac|MP3|*.mp3", "所有音乐 (*.mp3 *.flac);;MP3 (*.mp3)"},
      {"Music|*.ogg;", "Music (*.ogg)"},
      {"", ""},
      {"Name without patterns", ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(QtFileFilter(QString::fromUtf8(Case.Engine)).toStdString(), Case.Qt) << Case.Engine;
}

// Returns the first visible QFileDialog among the top-level widgets, or nullptr if there is none.
QFileDialog* OpenDialog() {
  for (QWidget* Widget : QApplication::topLevelWidgets())
    if (auto* Dialog = qobject_cast<QFileDialog*>(Widget); Dialog && Dialog->isVisible())
      return Dialog;
  return nullptr;
}

TEST(DialogsTest, TheOpenDialogAnswersLaterWithTheChosenFilesOrNone) {
  test::EnsureWidgetsApp();
  test::TTempDir Dir;
  const QString A = QString::fromStdString(Dir.Write("a.mp3", "x"));
  const QString B = QString::fromStdString(Dir.Write("b.mp3", "x"));

  std::optional<QStringList> Answer;
  ChooseFilesDialog(nullptr, "所有音乐|*.mp3", [&](QStringList Files) { Answer = Files; });
  EXPECT_FALSE(Answer);  // the call does not wait
  QFileDialog* Dialog = OpenDialog();
  ASSERT_NE(Dialog, nullptr);
  EXPECT_EQ(Dialog->fileMode(), QFileDialog::ExistingFiles);
  Dialog->setDirectory(QString::fromStdString(Dir.Path().string()));
  // A space-separated list of quoted names is how QFileDialog takes several files at once.
  Dialog->selectFile("\"a.mp3\" \"b.mp3\"");
  static_cast<QDialog*>(Dialog)->accept();
  // accept() runs the callback before returning, so the answer is there straight away.
  ASSERT_TRUE(Answer);
  EXPECT_EQ(*Answer, QStringList({A, B}));

  Answer.reset();
  BrowseForFolder(nullptr, "选择歌词存放目录", QString::fromStdString(Dir.Path().string()),
                  [&](QString Folder) { Answer = QStringList{Folder}; });
  EXPECT_FALSE(Answer);
  ASSERT_NE(OpenDialog(), nullptr);
  EXPECT_EQ(OpenDialog()->windowTitle(), "选择歌词存放目录");
  OpenDialog()->reject();
  ASSERT_TRUE(Answer);
  // Cancelling the folder dialog still calls back, with an empty QString.
  EXPECT_EQ(*Answer, QStringList{QString()});
}

}  // namespace
}  // namespace vemro
