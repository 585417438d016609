/*
 * Turns the program's arguments into a TCommandLine. Options are read first. Then, only for a
 * plain run, each remaining argument becomes an absolute local path or an unchanged network
 * address, and anything that does not exist gets a translated problem text. UsageText gives the
 * help text.
 */
#include "app/CommandLine.h"

#include "app/Translation.h"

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
  if (Colon == std::string::npos || Colon == 0 || !std::isalpha(static_cast<unsigned char>(Arg[0])))
    return false;
  for (size_t I = 0; I < Colon; ++I) {
    const unsigned char C = static_cast<unsigned char>(Arg[I]);
    if (!std::isalnum(C) && C != '+' && C != '-' && C != '.') return false;
  }
  return true;
}

// A path or address as the running instance can use it; "" when it names nothing there is.
std::string Operand(const std::string& Arg, TCommandLine& Line) {
  std::string Path = Arg;
  if (IsAddress(Arg)) {
    const QUrl Url(QString::fromStdString(Arg));
    // Addresses other than file URLs are passed on as written; a file URL becomes its local path
    // and is checked like any other path.
    if (!Url.isLocalFile()) return Arg;
    Path = Url.toLocalFile().toStdString();
  }
  std::error_code Error;
  // Relative paths are resolved against the current folder and tidied, so "./a/../b.mp3" in
  // /home/u gives "/home/u/b.mp3".
  const fs::path Absolute = fs::absolute(Path, Error).lexically_normal();
  if (Error || !fs::exists(Absolute, Error)) {
    Line.Problems.push_back(UiText(QT_TRANSLATE_NOOP("vemro", "“%1”：没有这个文件或文件夹"))
                                .arg(QString::fromStdString(Arg))
                                .toStdString());
    // The missing operand is dropped but Action stays Run, so the other operands are still handed
    // on.
    return {};
  }
  return Absolute.string();
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& Args) {
  TCommandLine Line;
  std::vector<std::string> Operands;
  bool Options = true;
  for (const std::string& Arg : Args) {
    if (Options && Arg == "--") {
      Options = false;
    } else if (Options && (Arg == "--help" || Arg == "-h")) {
      Line.Action = TCommandLine::TAction::Help;
    } else if (Options && (Arg == "--version" || Arg == "-V")) {
      // Version is taken only while Action is still Run, so help wins over version in either
      // order.
      if (Line.Action == TCommandLine::TAction::Run) Line.Action = TCommandLine::TAction::Version;
    } else if (Options && (Arg == "--verbose" || Arg == "-v")) {
      Line.Verbose = true;
    } else if (Options && Arg.size() > 1 && Arg[0] == '-') {
      Line.Problems.push_back(UiText(QT_TRANSLATE_NOOP("vemro", "未知选项“%1”"))
                                  .arg(QString::fromStdString(Arg))
                                  .toStdString());
      Line.Action = TCommandLine::TAction::Fail;
    } else {
      Operands.push_back(Arg);
    }
  }
  // For help, version or failure the operands are not resolved, so no missing-file problems are
  // reported.
  if (Line.Action != TCommandLine::TAction::Run) return Line;
  // "/l" is kept as the switch only while no operand has been kept yet, so "/l a.mp3" keeps both,
  // and a later "/l" is treated as a file name.
  for (const std::string& Arg : Operands) {
    // The design's switch, first: what follows is added without playing.
    if (Arg == "/l" && Line.Operands.empty()) Line.Operands.push_back(Arg);
    else if (std::string Path = Operand(Arg, Line); !Path.empty())
      Line.Operands.push_back(std::move(Path));
  }
  // "/l" with nothing after it adds nothing.
  if (Line.Operands.size() == 1 && Line.Operands[0] == "/l") Line.Operands.clear();
  return Line;
}

std::string UsageText() {
  // QT_TRANSLATE_NOOP leaves the text unchanged and only marks it, in context "vemro", for the
  // translation tools; UiText is handed the untranslated text.
  return UiText(
             QT_TRANSLATE_NOOP(
                 "vemro",
                 "用法：vemro [选项]... [文件|网址|文件夹]...\n"
                 "带桌面同步歌词的音乐播放器。\n"
                 "\n"
                 "第一个文件、网址或文件夹加入播放列表并播放，其余的依次加入列表；文件夹加入其中\n"
                 "所有可播放的文件。Vemro 已在运行时，它们交给正在运行的播放器。写在它们前面的\n"
                 "\"/l\" 表示全部只加入、不播放。\n"
                 "\n"
                 "选项：\n"
                 "  -h, --help       显示本帮助并退出\n"
                 "  -V, --version    显示版本并退出\n"
                 "  -v, --verbose    在标准错误输出上说明播放器所做的事\n"
                 "                   （也可用 VEMRO_LOG=error|warning|info|debug）\n"
                 "      --           其后的参数都是文件，即使以 \"-\" 开头\n"
                 "\n"
                 "文件（<文档> 即 XDG_DOCUMENTS_DIR，通常为 ~/Documents）：\n"
                 "  <文档>/vemro/Vemro.xml     设置\n"
                 "  <文档>/vemro/Default.pls   播放列表\n"
                 "  <文档>/vemro/lrc/          保存的歌词（可在设置中更改）\n"
                 "  <文档>/vemro/music/        播放后保存的网络歌曲（可在设置中更改）\n"
                 "  ~/.config/autostart/runvemro.desktop   勾选“开机自动运行”时存在\n"
                 "\n"
                 "查找歌词的顺序：歌曲旁边（song.mp3 旁的 "
                 "song.lrc），然后是歌词文件夹，最后在线查找。\n"
                 "不要在线查找歌词（不为歌词联网）：在 Vemro.xml 的 <Window> 中写入 <ONLINELRC "
                 "Value=\"0\"/>。\n"
                 "\n"
                 "环境变量：\n"
                 "  VEMRO_LANG=zh_CN|en   界面语言（否则由 LANGUAGE、LANG 决定）\n"
                 "  QT_QPA_PLATFORM       Qt 的平台；默认为 xcb，在 Wayland 会话中也是\n"
                 "\n"
                 "控制正在运行的播放器：桌面的媒体键、playerctl，或用 “vemro 文件” "
                 "加入并播放文件。\n"))
      .toStdString();
}

}  // namespace vemro
