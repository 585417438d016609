/*
 * Turns the program's arguments into a TCommandLine: options set the action and the verbosity, and
 * every other word becomes an operand. ParseCommandLine first sorts each argument into option or
 * operand. Only while the action stays Run does it resolve the operands through Operand, which
 * turns file URLs and relative paths into absolute local paths and records a problem for each one
 * that names nothing. UsageText holds the --help text.
 */
#include "main/CommandLine.h"

#include <QUrl>

#include <cctype>
#include <filesystem>
#include <system_error>

namespace vemro {
namespace {

namespace fs = std::filesystem;

// "scheme://..." with a scheme of letters, digits, "+", "-" and ".", starting with a letter.
bool IsAddress(const std::string& Arg) {
  const size_t Colon = Arg.find("://");
  if (Colon == std::string::npos || Colon == 0 || !std::isalpha(static_cast<unsigned char>(Arg[0]))) return false;
  for (size_t I = 0; I < Colon; ++I) {
    const unsigned char C = static_cast<unsigned char>(Arg[I]);
    if (!std::isalnum(C) && C != '+' && C != '-' && C != '.') return false;
  }
  return true;
}

// A path or address as the running instance can use it; "" when it names nothing there is.
std::string Operand(const std::string& Arg, TCommandLine& Line) {
  std::string Path = Arg;
  // An address that is not a local file, such as an http stream, goes through unchanged and is
  // never checked; a file URL becomes its local path and is checked like any other path.
  if (IsAddress(Arg)) {
    const QUrl Url(QString::fromStdString(Arg));
    if (!Url.isLocalFile()) return Arg;
    Path = Url.toLocalFile().toStdString();
  }
  std::error_code Error;
  // Relative paths are resolved against the current directory and normalized, so "music/../a.mp3"
  // run from /home/u becomes "/home/u/a.mp3". An error from either call counts as a missing file.
  const fs::path Absolute = fs::absolute(Path, Error).lexically_normal();
  if (Error || !fs::exists(Absolute, Error)) {
    // The problem is recorded, but the action stays Run, so the other operands still reach the
    // player.
    Line.Problems.push_back("'" + Arg + "': no such file or folder");
    return {};
  }
  return Absolute.string();
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& Args) {
  TCommandLine Line;
  std::vector<std::string> Operands;
  bool Options = true;
  // Options are recognized only before "--"; a lone "-" is an operand.
  for (const std::string& Arg : Args) {
    if (Options && Arg == "--") {
      Options = false;
    } else if (Options && (Arg == "--help" || Arg == "-h")) {
      // Help wins over Version whatever their order. A later unknown option turns the action into
      // Fail, and a later --help turns Fail back into Help.
      Line.Action = TCommandLine::TAction::Help;
    } else if (Options && (Arg == "--version" || Arg == "-V")) {
      if (Line.Action == TCommandLine::TAction::Run) Line.Action = TCommandLine::TAction::Version;
    } else if (Options && (Arg == "--verbose" || Arg == "-v")) {
      Line.Verbose = true;
    } else if (Options && Arg.size() > 1 && Arg[0] == '-') {
      Line.Problems.push_back("unknown option '" + Arg + "'");
      Line.Action = TCommandLine::TAction::Fail;
    } else {
      Operands.push_back(Arg);
    }
  }
  // Operands are resolved only when a player is to run, so --help given with a missing file
  // reports no problem.
  if (Line.Action != TCommandLine::TAction::Run) return Line;
  for (const std::string& Arg : Operands) {
    // The design's switch, first: what follows is added without playing.
    if (Arg == "/l" && Line.Operands.empty()) Line.Operands.push_back(Arg);
    else if (std::string Path = Operand(Arg, Line); !Path.empty()) Line.Operands.push_back(std::move(Path));
  }
  // "/l" with nothing after it adds nothing.
  if (Line.Operands.size() == 1 && Line.Operands[0] == "/l") Line.Operands.clear();
  return Line;
}

std::string UsageText() {
  return R"(Usage: vemro [OPTION]... [FILE|URL|FOLDER]...
A music player with synchronized desktop lyrics.

The first FILE, URL or FOLDER is added to the playlist and played, the others are
added after it; a FOLDER adds the playable files below it. When Vemro is already
running, they are handed over to it. "/l" before them adds them all without playing.

Options:
  -h, --help       show this help and exit
  -V, --version    show the version and exit
  -v, --verbose    tell on the standard error what the player does
                   (also VEMRO_LOG=error|warning|info|debug)
      --           what follows are files, even if they start with "-"

Files (<documents> is XDG_DOCUMENTS_DIR, usually ~/Documents):
  <documents>/vemro/Vemro.xml     the settings
  <documents>/vemro/Default.pls   the playlist
  <documents>/vemro/lrc/          lyrics Vemro saves (the folder can be changed in
                                  the settings)
  <documents>/vemro/music/        network songs saved after playing
  ~/.config/autostart/runvemro.desktop   present while "start at log-in" is on

Lyrics are looked for beside the song (song.lrc next to song.mp3), then in the
lyrics folder, then online.
  ## LEAD: name the settings key that turns online lyrics off here, e.g.
  ## Window/<KEY> <Attr>="0" in Vemro.xml, once the lyrics branch is merged.

Environment:
  VEMRO_LANG=zh_CN|en   the language of the texts (else LANGUAGE/LANG decides)
  QT_QPA_PLATFORM       Qt's platform; by default xcb, also under Wayland

Control a running player with the desktop's media keys, playerctl, or
"vemro FILE" to add and play a file.
)";
}

}  // namespace vemro
