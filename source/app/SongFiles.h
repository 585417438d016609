#pragma once
// Which files of a folder are songs, and the title a file shows when its tags have none.

#include <string>
#include <vector>

namespace vemro {

// The file name without folder and extension.
std::string FileTitle(const std::string& FileName);
// The lower-case extensions (".mp3") of the patterns of a filter "Name|*.a;*.b|...".
std::vector<std::string> FilterExtensions(const std::string& FileFilter);
// Path itself when it is no folder; else the files below it (at any depth) whose
// extension a pattern of FileFilter names, in name order.
std::vector<std::string> PlayableFiles(const std::string& Path, const std::string& FileFilter);

}  // namespace vemro
