/*
 * Finds the song files of a folder tree and the plain title of a file name. FilterExtensions turns
 * a file-dialog filter string into lower-case extensions, and PlayableFiles walks the tree and
 * keeps the regular files whose lower-cased extension is among them.
 */
#include "app/SongFiles.h"

#include <algorithm>
#include <filesystem>

namespace vemro {

namespace fs = std::filesystem;

std::vector<std::string> FilterExtensions(const std::string& Filter) {
  std::vector<std::string> Extensions;
  size_t Start = 0;
  // Trace for "Music|*.MP3;*.ogg|x": "*." is found at 6, so Start becomes 8 and End is the ';' at
  // 11, giving ".mp3". The next match, at 12, yields ".ogg".
  while ((Start = Filter.find("*.", Start)) != std::string::npos) {
    Start += 2;
    const size_t End = Filter.find_first_of(";|", Start);
    // With no ';' or '|' after the pattern, the npos length takes the rest of the string.
    std::string Extension = Filter.substr(Start, End == std::string::npos ? End : End - Start);
    std::transform(Extension.begin(), Extension.end(), Extension.begin(), ::tolower);
    // An empty pattern such as "*.;" adds nothing.
    if (!Extension.empty()) Extensions.push_back("." + Extension);
  }
  return Extensions;
}

std::vector<std::string> PlayableFiles(const std::string& Path, const std::string& FileFilter) {
  std::error_code Error;
  // A path that is no folder, or cannot be checked, comes back alone and unchecked.
  if (!fs::is_directory(Path, Error)) return {Path};
  const std::vector<std::string> Extensions = FilterExtensions(FileFilter);
  std::vector<std::string> Files;
  const auto Options = fs::directory_options::skip_permission_denied;
  // The error_code ends the walk at the first error. Folders without read permission are skipped
  // rather than stopping it.
  for (fs::recursive_directory_iterator It(Path, Options, Error), End; !Error && It != End;
       It.increment(Error)) {
    std::string Extension = It->path().extension().string();
    std::transform(Extension.begin(), Extension.end(), Extension.begin(), ::tolower);
    if (It->is_regular_file(Error) &&
        std::find(Extensions.begin(), Extensions.end(), Extension) != Extensions.end())
      Files.push_back(It->path().string());
  }
  // This sorts by the whole path string, byte by byte, so "B.mp3" comes before "a.mp3".
  std::sort(Files.begin(), Files.end());
  return Files;
}

std::string FileTitle(const std::string& FileName) {
  const auto Slash = FileName.find_last_of('/');
  std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
  const auto Dot = Name.find_last_of('.');
  // Only '/' separates folders. "/m/b.live.mp3" gives "b.live", and "/m/song" gives "song".
  return Dot == std::string::npos ? Name : Name.substr(0, Dot);
}

}  // namespace vemro
