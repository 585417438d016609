#pragma once
// The program's command line: options, then files, folders and addresses. Paths are made
// absolute and file:// addresses (as desktops hand them over) become paths, so that the
// running instance, whose folder may be another, finds them.

#include <string>
#include <vector>

namespace vemro {

struct TCommandLine {
  enum class TAction { Run, Help, Version, Fail };
  TAction Action = TAction::Run;
  bool Verbose = false;
  // What the player is given, in order: absolute paths and addresses ("/l" kept first).
  std::vector<std::string> Operands;
  // Messages for the standard error: an unknown option (then Action is Fail), a file that
  // does not exist (then it is left out).
  std::vector<std::string> Problems;
};

TCommandLine ParseCommandLine(const std::vector<std::string>& Args);

// What --help prints.
std::string UsageText();

}  // namespace vemro
