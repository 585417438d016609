#pragma once
// Where the user's folders are, and making sure a folder exists.

#include <string>

namespace vemro {

// The personal documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs, else
// $HOME/Documents. Ends with "/".
std::string DocumentsFolder();

// True when Path is a folder. Otherwise makes every folder named by the text before each
// "/" of Path (so "a/b/" makes a and a/b, "a/b" only a) and returns whether the last of
// them exists then.
bool EnsureFolder(const std::string& Path);

}  // namespace vemro
