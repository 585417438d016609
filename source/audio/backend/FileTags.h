#pragma once
// Tags read straight from a file with TagLib. Each call opens the file on its own, so
// any thread may call them.

#include <string>

namespace vemro {

// A field named as TAGS_Read names it ("%TITL", "%ARTI", "%ALBM", ...); "" when the
// file has none or does not open.
std::string ReadFileTag(const std::string& FileName, const std::string& Format);

// The bytes of the picture embedded in the file: its front cover, else its first
// picture; "" when it has none.
std::string ReadCoverArt(const std::string& FileName);

}  // namespace vemro
