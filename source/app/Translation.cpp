#include "app/Translation.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QTranslator>

#include <cstdlib>
#include <memory>
#include <sstream>

namespace vemro {
namespace {

// "en", "zh_CN" or "" for a locale name such as "en_GB.UTF-8", "zh_TW", "C" or "de".
std::string LanguageOf(const std::string& Locale) {
  if (Locale.starts_with("en")) return "en";
  if (Locale.starts_with("zh")) return "zh_CN";
  return {};
}

// The one translation of the process; a translator removes itself from the application
// when it goes.
std::unique_ptr<QTranslator>& Translator() {
  static std::unique_ptr<QTranslator> Loaded;
  return Loaded;
}

std::string Variable(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? Value : "";
}

// The C library's locale for messages: the first of LC_ALL, LC_MESSAGES and LANG that is set.
std::string MessagesLocale() {
  for (const char* Name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (std::string Locale = Variable(Name); !Locale.empty()) return Locale;
  return {};
}

// The C or POSIX locale (also when nothing is set): a terminal there may show no Chinese.
bool IsPlainLocale(const std::string& Locale) {
  return Locale.empty() || Locale == "C" || Locale == "POSIX" || Locale.starts_with("C.");
}

}  // namespace

std::string ChooseLanguage() {
  if (const std::string Wanted = LanguageOf(Variable("VEMRO_LANG")); !Wanted.empty()) return Wanted;
  std::istringstream Preferred(Variable("LANGUAGE"));
  for (std::string Entry; std::getline(Preferred, Entry, ':');)
    if (const std::string Language = LanguageOf(Entry); !Language.empty()) return Language;
  if (IsPlainLocale(MessagesLocale())) return "en";
  for (const char* Name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const std::string Language = LanguageOf(Variable(Name)); !Language.empty()) return Language;
  return "zh_CN";
}

bool UseLanguage(const std::string& Language, const std::string& ProgramFolder) {
  Translator().reset();
  if (Language == "zh_CN") return false;
  auto Loaded = std::make_unique<QTranslator>();
  const QString Folder = QString::fromStdString(ProgramFolder + "translations");
  if (!Loaded->load(QStringLiteral("vemro_") + QString::fromStdString(Language), Folder)) {
    LogWarning("no " + Language + " translation in " + Folder.toStdString() +
               "; the texts stay Chinese");
    return false;
  }
  Translator() = std::move(Loaded);
  return true;
}

void InstallTranslation() {
  if (Translator()) QCoreApplication::installTranslator(Translator().get());
}

QString UiText(const char* Source) {
  if (Translator())
    if (QString Text = Translator()->translate("vemro", Source); !Text.isEmpty()) return Text;
  return QString::fromUtf8(Source);
}

}  // namespace vemro
