/*
 * Tests language selection and the English translation of the user interface. ChooseLanguage is
 * checked against a table of environment settings. The second test loads the English translation
 * from the program folder and drives a controller through starting, clearing and adding files,
 * reading the texts that reach the view. It then switches back to Chinese and checks that the
 * Chinese source texts come back unchanged. The last test reads the current .ts file and fails
 * while any entry is still marked unfinished.
 */
#include "app/Translation.h"

#include "MainFixtures.h"
#include "QtTestApp.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "app/MainViewModel.h"
#include "app/PlayerController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>

namespace vemro {
namespace {

using test::TScopedEnv;

TEST(ChooseLanguage, FollowsVemroLangThenTheSystemsLanguageEnglishInThePlainLocaleElseChinese) {
  struct TCase {
    const char *Vemro, *Language, *All, *Messages, *Lang;
    const char* Expected;
  };
  // Each row sets VEMRO_LANG, LANGUAGE, LC_ALL, LC_MESSAGES and LANG in that order. Read together,
  // the rows show a C or POSIX locale giving en, LC_ALL outranking LC_MESSAGES, which outranks
  // LANG, zh_TW giving zh_CN, and an unsupported language such as de_DE giving zh_CN.
  const TCase Cases[] = {
      {"", "", "", "", "", "en"},
      {"", "", "", "", "C.UTF-8", "en"},
      {"", "", "POSIX", "", "zh_CN.UTF-8", "en"},
      {"", "", "", "C", "zh_CN.UTF-8", "en"},
      {"", "zh_CN", "C", "", "", "zh_CN"},
      {"", "", "", "", "de_DE.UTF-8", "zh_CN"},
      {"", "", "", "", "en_GB.UTF-8", "en"},
      {"", "", "", "", "zh_CN.UTF-8", "zh_CN"},
      {"", "de:en_US:zh", "", "", "zh_CN.UTF-8", "en"},
      {"", "", "en_US.UTF-8", "", "zh_CN.UTF-8", "en"},
      {"", "", "", "zh_TW.UTF-8", "en_US.UTF-8", "zh_CN"},
      {"zh_CN", "", "", "", "en_US.UTF-8", "zh_CN"},
      {"en", "", "", "", "zh_CN.UTF-8", "en"},
      {"klingon", "", "", "", "en_US.UTF-8", "en"},
  };
  for (const auto& C : Cases) {
    // The five guards are declared inside the loop, so each case's settings last only for that
    // iteration.
    const TScopedEnv Vemro("VEMRO_LANG", C.Vemro), Language("LANGUAGE", C.Language),
        All("LC_ALL", C.All), Messages("LC_MESSAGES", C.Messages), Lang("LANG", C.Lang);
    // The streamed values name the failing row, since the loop gives gtest no case name of its
    // own.
    EXPECT_EQ(ChooseLanguage(), C.Expected)
        << C.Vemro << "|" << C.Language << "|" << C.All << "|" << C.Messages << "|" << C.Lang;
  }
}

TEST(Translation, EnglishReachesTheViewUntilChineseIsChosenAgain) {
  test::EnsureQtApp();
  test::TControllerHome Home;
  // A folder without translation files makes UseLanguage return false before the program folder is
  // tried.
  EXPECT_FALSE(UseLanguage("en", "/nonexistent/"));
  ASSERT_TRUE(UseLanguage("en", test::TControllerHome::ProgramFolder()));
  // InstallTranslation comes after UseLanguage, so the loaded English is what the view's texts go
  // through.
  InstallTranslation();
  Home.View.SetInteractive(true);
  Home.Start({Home.Home.Write("a.wav", test::WavBytes(5))});
  Home.D.RunPending();
  ASSERT_FALSE(Home.Desktop.Lines.empty());
  EXPECT_EQ(Home.Desktop.Lines.front(), "Vemro - music, made different");
  const QStringList Presets = Home.View.PresetNames();
  ASSERT_GE(Presets.size(), 11);
  EXPECT_EQ(Presets.front().toStdString(), "Default");
  EXPECT_EQ(Presets.back().toStdString(), "Live");
  // ClearPlaylist only asks first, and answering false leaves the list as it was.
  Home.Main->ClearPlaylist();
  EXPECT_EQ(Home.View.MessageText().toStdString(), "Clear the whole song list?");
  Home.View.answerMessage(false);

  QString Filter;
  QObject::connect(&Home.View, &TMainViewModel::filesRequested,
                   [&](const QString& F) { Filter = F; });
  Home.Main->AddFilesFromDialog();
  // The dialog filter starts with the English for the base text that AudioEngineTest expects in
  // Chinese.
  EXPECT_TRUE(Filter.startsWith("All music|*.mp1;")) << Filter.toStdString();
  Home.View.filesChosen({});
  // The placeholder survives translation, so arg fills it into the English text.
  EXPECT_EQ(UiText("未知选项“%1”").arg("-x").toStdString(), "unknown option '-x'");

  // Back in Chinese, UseLanguage returns false, yet UiText and QCoreApplication::translate both
  // hand back the Chinese source text, so the English no longer applies.
  EXPECT_FALSE(UseLanguage("zh_CN", test::TControllerHome::ProgramFolder()));
  EXPECT_EQ(UiText("确定要清空当前歌曲列表？").toStdString(), "确定要清空当前歌曲列表？");
  EXPECT_EQ(QCoreApplication::translate("vemro", "确定要清空当前歌曲列表？").toStdString(),
            "确定要清空当前歌曲列表？");
}

TEST(Translation, EveryTextHasItsEnglish) {
  // A text added to the sources is not done until "cmake --build build --target
  // update_translations" has brought it into translations/vemro_en.ts and its English is
  // filled in there.
  const std::string Ts = test::ReadFileBytes(VEMRO_CURRENT_TS);
  // Checking for a context first keeps an empty or wrong file from passing the unfinished check.
  ASSERT_NE(Ts.find("<context>"), std::string::npos);
  EXPECT_EQ(Ts.find("type=\"unfinished\""), std::string::npos) << Ts;
}

}  // namespace
}  // namespace vemro
