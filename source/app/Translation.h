#pragma once
// The language of the user interface. The Chinese texts in the code are the source texts
// and the default; an English translation (translations/vemro_en.ts, compiled to
// <program folder>/translations/vemro_en.qm) is chosen by the system's language.
//
// Texts of the C++ code are marked where they are written, with
// QT_TRANSLATE_NOOP("vemro", "..."), and translated where they reach the user, with UiText.

#include <QString>

#include <string>

namespace vemro {

// "en" or "zh_CN": VEMRO_LANG when it names one of them; else the first of LANGUAGE's
// entries that does; else "en" in the C or POSIX locale (or none set); else the first of
// LC_ALL, LC_MESSAGES and LANG that is English or Chinese; else "zh_CN".
std::string ChooseLanguage();

// Loads the translation of Language from ProgramFolder + "translations/"; UiText uses it from
// then on, before and after the application exists. False (the source texts stay) for Chinese
// and when there is none to load.
bool UseLanguage(const std::string& Language, const std::string& ProgramFolder);
// Hands the loaded translation to the running application, for the windows' qsTr.
void InstallTranslation();

// The text marked in the context "vemro", in the user's language.
QString UiText(const char* Source);
inline QString UiText(const std::string& Source) { return UiText(Source.c_str()); }

}  // namespace vemro
