/*
 * Checks the process helpers: how a command line is split into words, how RunProcess starts a
 * detached child and reports what it cannot start, how OpenUrl adds a prefix before handing
 * targets to a replaceable shell opener, how SetAutoRun writes and removes a desktop autostart
 * entry, where the program's own folder is found, and which library files IsTrustedLibrary
 * accepts. Tests that touch the environment or the disk use TScopedEnv and TTempDir, so each
 * change is undone when the test ends. A started child reports back through a file, which
 * WaitForDoneFile polls because the child may still be running when RunProcess returns.
 */
#include "base/Process.h"

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace vemro {
namespace {

using test::ReadFileBytes;
using test::TScopedEnv;
using test::TTempDir;

// Waits (generously) until a file holds a line "done"; its content, or empty.
std::string WaitForDoneFile(const std::string& FileName) {
  // 1000 tries of 20 ms each give the child about 20 seconds; after that the empty string tells
  // the caller it never finished.
  for (int I = 0; I < 1000; ++I) {
    const std::string Text = ReadFileBytes(FileName);
    // Matching "done\n" rather than "done" waits for the script's last echo, so every line written
    // before it is already in the file.
    if (Text.find("done\n") != std::string::npos) return Text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

TEST(SplitCommandLine, SplitsLikeAShell) {
  struct TCase {
    std::string Line;
    std::vector<std::string> Words;
  };
  // The cases cover blank and tab runs as separators, and double quotes that keep spaces and
  // unescape only a quote, so a backslash before "n" stays. Single quotes keep a backslash as it
  // is, and outside quotes a backslash takes the next character literally. Quoted pieces next to
  // other text join into one word ("'it''s'" gives "its"), empty quotes give an empty word, and an
  // empty line gives no words.
  const TCase Cases[] = {
      {"/opt/vemro/bugreport -os", {"/opt/vemro/bugreport", "-os"}},
      {"  a   b\tc  ", {"a", "b", "c"}},
      {"\"/home/u/my music/update\" QUJD", {"/home/u/my music/update", "QUJD"}},
      {"'it''s' x", {"its", "x"}},
      {"a'b c'd", {"ab cd"}},
      {"\"say \\\"hi\\\" \\n\"", {"say \"hi\" \\n"}},
      {"'a\\b'", {"a\\b"}},
      {"a\\ b \\'c", {"a b", "'c"}},
      {"\"\" x", {"", "x"}},
      {"", {}},
  };
  for (const auto& C : Cases) {
    // Words starts non-empty, so each case also shows that SplitCommandLine replaces the earlier
    // content instead of appending to it.
    std::vector<std::string> Words{"stale"};
    EXPECT_TRUE(SplitCommandLine(C.Line, Words)) << C.Line;
    EXPECT_EQ(Words, C.Words) << C.Line;
  }
  std::vector<std::string> Words;
  // An unclosed double or single quote makes the split fail; "it's" fails because its lone
  // apostrophe opens a quote that never closes.
  EXPECT_FALSE(SplitCommandLine("update \"unterminated", Words));
  EXPECT_FALSE(SplitCommandLine("it's", Words));
}

TEST(RunProcess, StartsDetachedWithNothingButTheEnvironment) {
  TTempDir Dir;
  const TScopedEnv Marker("VEMRO_TEST_MARKER", "inherited");
  // The descriptor is opened without O_CLOEXEC, so if the child can still see it under /proc, the
  // starter did not close inherited descriptors itself.
  const int Leak = ::open(Dir.Write("open.txt", "x").c_str(), O_RDONLY);  // no O_CLOEXEC
  // A number of at least 3 shows that open succeeded and took a slot above standard input, output
  // and error.
  ASSERT_GE(Leak, 3);
  const std::string Out = Dir.File("out file.txt");
  // The script writes, in order: what its standard input points to, the inherited marker variable,
  // "leaked" if descriptor Leak is still open, "own-session" if the sixth field of /proc/$$/stat
  // (the session id) equals its own pid, and finally "done".
  const std::string Script =
      "readlink /proc/$$/fd/0 > \"$1\"; echo \"$VEMRO_TEST_MARKER\" >> \"$1\"; "
      "test -e /proc/$$/fd/" +
      std::to_string(Leak) +
      " && echo leaked >> \"$1\"; "
      "test \"$(cut -d\" \" -f6 /proc/$$/stat)\" = $$ && echo own-session >> \"$1\"; echo done >> "
      "\"$1\"";
  // The script sits between single quotes, so it must contain none itself. The output path holds a
  // space and reaches the script as a double-quoted $1, so the test also checks that quoting
  // survives the split.
  EXPECT_TRUE(RunProcess("/bin/sh -c '" + Script + "' sh \"" + Out + "\""));
  const std::string Text = WaitForDoneFile(Out);
  ::close(Leak);
  ASSERT_FALSE(Text.empty()) << "the process did not run";
  // The first line must be /dev/null: the child gets neither a terminal nor a pipe as its standard
  // input.
  EXPECT_EQ(Text.substr(0, Text.find('\n')), "/dev/null");
  EXPECT_NE(Text.find("inherited\n"), std::string::npos);
  EXPECT_EQ(Text.find("leaked"), std::string::npos);
  EXPECT_NE(Text.find("own-session\n"), std::string::npos);
}

TEST(RunProcess, ReportsWhatCannotBeStarted) {
  TTempDir Dir;
  // Each of these fails at a different step: a missing absolute path, a name not found on PATH, a
  // line with no words (empty or blanks only), and a line SplitCommandLine rejects.
  EXPECT_FALSE(RunProcess(Dir.File("no-such-program") + " -os"));
  EXPECT_FALSE(RunProcess("no-such-program-in-path-vemro"));
  EXPECT_FALSE(RunProcess(""));
  EXPECT_FALSE(RunProcess("   "));
  EXPECT_FALSE(RunProcess("/bin/true 'unterminated"));
  EXPECT_TRUE(RunProcess("true"));  // found through PATH
}

TEST(OpenUrl, PutsHttpInFrontUnlessPresent) {
  std::vector<std::string> Opened;
  // SetShellOpener returns the opener it replaces, and that opener is put back afterwards, so
  // later tests see the one that was in place before.
  const TShellOpener Old =
      SetShellOpener([&](const std::string& Target) { Opened.push_back(Target); });
  OpenUrl("www.example.com");
  OpenUrl("http://www.example.com/a");
  OpenUrl("https://www.example.com");  // only "http://" is looked for
  OpenUrl("see http://x");
  // ShellOpen reaches the same opener with its target unchanged, with no prefix added.
  ShellOpen("/home/u/a.lrc");
  SetShellOpener(Old);
  EXPECT_EQ(Opened, (std::vector<std::string>{"http://www.example.com", "http://www.example.com/a",
                                              "http://https://www.example.com", "see http://x",
                                              "/home/u/a.lrc"}));
}

TEST(SetAutoRun, WritesAndRemovesTheAutostartEntry) {
  TTempDir Dir;
  const TScopedEnv Config("XDG_CONFIG_HOME", Dir.File("config"));
  const std::string Entry = Dir.File("config/autostart/runvemro.desktop");
  // With an absolute XDG_CONFIG_HOME, the entry is that folder plus autostart/runvemro.desktop.
  EXPECT_EQ(AutoRunEntryPath(), Entry);
  SetAutoRun(true);
  const std::string Text = ReadFileBytes(Entry);
  // rfind with position 0 returns 0 only when the text starts with the header.
  EXPECT_EQ(Text.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(Text.find("\nType=Application\n"), std::string::npos);
  // Exec puts the program path in quotes, while TryExec holds it bare.
  EXPECT_NE(Text.find("\nExec=\"" + GetAppPath() + "\"\n"), std::string::npos);
  EXPECT_NE(Text.find("\nTryExec=" + GetAppPath() + "\n"), std::string::npos);
  EXPECT_NE(Text.find("\nX-GNOME-Autostart-enabled=true\n"), std::string::npos);
  // A second write must give byte-identical content, and removing the entry twice must leave no
  // file and raise no error.
  SetAutoRun(true);  // rewriting is harmless
  EXPECT_EQ(ReadFileBytes(Entry), Text);
  SetAutoRun(false);
  EXPECT_FALSE(std::filesystem::exists(Entry));
  SetAutoRun(false);
  EXPECT_FALSE(std::filesystem::exists(Entry));
}

TEST(SetAutoRun, FallsBackToHomeAndSurvivesAnUnwritableFolder) {
  TTempDir Dir;
  const TScopedEnv Home("HOME", Dir.Path().string());
  // A relative XDG_CONFIG_HOME is ignored, and the entry goes under $HOME/.config instead.
  const TScopedEnv Config("XDG_CONFIG_HOME", "relative/is/ignored");
  SetAutoRun(true);
  EXPECT_TRUE(std::filesystem::exists(Dir.File(".config/autostart/runvemro.desktop")));

  // Pointing XDG_CONFIG_HOME at a regular file makes creating the autostart folder fail;
  // SetAutoRun must absorb that failure in both directions instead of throwing.
  const TScopedEnv Blocked("XDG_CONFIG_HOME", Dir.Write("a-file", "x"));
  EXPECT_NO_THROW(SetAutoRun(true));
  EXPECT_NO_THROW(SetAutoRun(false));
}

TEST(GetAppDir, IsTheFolderOfTheRunningProgram) {
  const std::string Dir = GetAppDir();
  ASSERT_FALSE(Dir.empty());
  EXPECT_EQ(Dir.back(), '/');
  // GetAppDir ends in a slash and equals GetAppPath without its file name.
  EXPECT_EQ(Dir + std::filesystem::path(GetAppPath()).filename().string(), GetAppPath());
  // The running test program is expected to be named base_tests.
  EXPECT_TRUE(std::filesystem::exists(Dir + "base_tests"));
  // Only shows that TrimWorkingSet can be called without failing.
  TrimWorkingSet();
}

}  // namespace
}  // namespace vemro

namespace vemro {
namespace {

namespace fs = std::filesystem;

// A library is only loaded where nobody but root and the user could have put or changed it.
TEST(Shell, TrustsOnlyLibrariesThatNobodyElseCanChange) {
  test::TTempDir Dir;
  const uid_t Nobody = 65534;
  // Only root can chown a file to another user, so without root the "another user's" file stays
  // the tester's own and is expected to be trusted.
  const bool Root = ::getuid() == 0;  // only root can give a file away
  struct TCase {
    const char* Name;
    std::function<std::string(const test::TTempDir&)> Make;  // the library's name
    bool Trusted;
  };
  // The file's content is not examined, as the trusted "own" case with non-ELF bytes shows. The
  // folder is set to 0755, so only the mode that each case changes afterwards decides the outcome.
  const auto Library = [](const test::TTempDir& D, const std::string& Name, fs::perms Mode) {
    const std::string File = D.Write(Name, "not even ELF");
    fs::permissions(File, Mode);
    fs::permissions(fs::path(File).parent_path(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
    return File;
  };
  const fs::perms Normal = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
  const std::vector<TCase> Cases = {
      {"own", [&](const auto& D) { return Library(D, "own/a.so", Normal); }, true},
      {"group-writable",
       [&](const auto& D) { return Library(D, "gw/a.so", Normal | fs::perms::group_write); },
       false},
      {"world-writable",
       [&](const auto& D) { return Library(D, "ww/a.so", Normal | fs::perms::others_write); },
       false},
      {"in a folder others can write",
       [&](const auto& D) {
         const std::string File = Library(D, "open/a.so", Normal);
         // Even with the sticky bit set, a folder that others can write makes the library
         // untrusted.
         fs::permissions(D.File("open"), fs::perms::all | fs::perms::sticky_bit);
         return File;
       },
       false},
      {"a link to a library in a folder others can write",
       [&](const auto& D) {
         // The link itself lies in a folder with safe modes, but its target lies in a
         // world-writable one, so the check has to follow the link to refuse it.
         const std::string Target = Library(D, "open2/a.so", Normal);
         fs::permissions(D.File("open2"), fs::perms::all);
         // The placeholder exists only so that Library creates the "linked" folder with safe
         // modes.
         Library(D, "linked/placeholder", Normal);
         fs::create_symlink(Target, D.File("linked/a.so"));
         return D.File("linked/a.so");
       },
       false},
      {"missing", [&](const auto& D) { return D.File("own/missing.so"); }, false},
      {"another user's",
       [&](const auto& D) {
         const std::string File = Library(D, "theirs/a.so", Normal);
         if (Root) {
           EXPECT_EQ(::chown(File.c_str(), Nobody, Nobody), 0);
         }
         return File;
       },
       !Root},
  };
  for (const TCase& Case : Cases) {
    std::string Reason;
    // Reason must be empty exactly when the library is trusted, so each refusal here comes with an
    // explanation.
    EXPECT_EQ(IsTrustedLibrary(Case.Make(Dir), Reason), Case.Trusted) << Case.Name;
    EXPECT_EQ(Reason.empty(), Case.Trusted) << Case.Name << ": " << Reason;
  }
}

}  // namespace
}  // namespace vemro
