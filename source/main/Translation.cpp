/*
 * Picks the interface language from environment variables and loads the matching Qt translation;
 * the source texts are Chinese, so zh_CN needs no translator.
 */
#include "main/Translation.h"

#include "function/Log.h"

#include <QCoreApplication>
#include <QTranslator>

#include <cstdlib>
#include <sstream>

namespace vemro {
namespace {

// "en", "zh_CN" or "" for a locale name such as "en_GB.UTF-8", "zh_TW", "C" or "de".
std::string LanguageOf(const std::string& Locale) {
  if (Locale.starts_with("en")) return "en";
  if (Locale.starts_with("zh")) return "zh_CN";
  return {};
}

std::string Variable(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? Value : "";
}

}  // namespace

std::string ChooseLanguage() {
  if (const std::string Wanted = LanguageOf(Variable("VEMRO_LANG")); !Wanted.empty()) return Wanted;
  // LANGUAGE is a colon-separated preference list, and its first entry that maps to a known
  // language wins, so "de:en_US" gives "en".
  std::istringstream Preferred(Variable("LANGUAGE"));
  for (std::string Entry; std::getline(Preferred, Entry, ':');)
    if (const std::string Language = LanguageOf(Entry); !Language.empty()) return Language;
  // Next come the usual locale variables in precedence order; when none of them is usable, the
  // texts stay Chinese.
  for (const char* Name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const std::string Language = LanguageOf(Variable(Name)); !Language.empty()) return Language;
  return "zh_CN";
}

std::unique_ptr<QTranslator> InstallTranslation(const std::string& Language, const std::string& ProgramFolder) {
  // The caller keeps the returned translator alive for as long as it is installed; nullptr leaves
  // the Chinese texts.
  if (Language == "zh_CN") return nullptr;
  auto Translator = std::make_unique<QTranslator>();
  const QString Folder = QString::fromStdString(ProgramFolder + "translations");
  if (!Translator->load(QStringLiteral("vemro_") + QString::fromStdString(Language), Folder) ||
      !QCoreApplication::installTranslator(Translator.get())) {
    LogWarning("no " + Language + " translation in " + Folder.toStdString() + "; the texts stay Chinese");
    return nullptr;
  }
  return Translator;
}

QString UiText(const char* Source) { return QCoreApplication::translate("vemro", Source); }

}  // namespace vemro
