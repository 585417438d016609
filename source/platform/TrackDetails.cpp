#include "platform/TrackDetails.h"

#include "audio/backend/FileTags.h"
#include "base/SafeFiles.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMimeDatabase>
#include <QUrl>

#include <filesystem>
#include <stdexcept>

namespace vemro {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCoverPrefix = "cover-";

// The name tells the picture's type by its bytes: tags often declare none, or a wrong one.
std::string CoverFileName(const std::string& Bytes) {
  const QByteArray Data =
      QByteArray::fromRawData(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
  const QString Suffix = QMimeDatabase().mimeTypeForData(Data).preferredSuffix();
  // Identical cover bytes always give the same name: "cover-", the 40 hex digits of their SHA-1,
  // then for example ".jpg" for JPEG bytes. The next song of the same album therefore finds the
  // file already written and skips the write.
  return kCoverPrefix +
         QCryptographicHash::hash(Data, QCryptographicHash::Sha1).toHex().toStdString() +
         (Suffix.isEmpty() ? "" : "." + Suffix.toStdString());
}

void RemoveCoversBut(const fs::path& Folder, const fs::path& Kept) {
  std::error_code Error;
  for (fs::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error))
    if (It->path() != Kept && It->path().filename().string().starts_with(kCoverPrefix))
      fs::remove(It->path(), Error);
}

std::string StoreCover(const std::string& Bytes, const fs::path& Folder) {
  fs::path File;
  if (!Bytes.empty()) {
    File = Folder / CoverFileName(Bytes);
    std::error_code Error;
    fs::create_directories(Folder, Error);
    try {
      if (!fs::exists(File, Error)) WriteFileAtomically(File.string(), Bytes);
    } catch (const std::runtime_error&) {
      File.clear();  // no room in the cache: the song shows without its cover
    }
  }
  // With no cover, or after a failed write, File is empty and matches no entry, so every cover in
  // the folder is removed.
  RemoveCoversBut(Folder, File);
  return File.empty()
             ? ""
             : QUrl::fromLocalFile(QString::fromStdString(File.string())).toEncoded().toStdString();
}

}  // namespace

TTrackDetails ReadTrackDetails(const std::string& SongPath, const std::string& CoverFolder) {
  return {ReadFileTag(SongPath, "%ALBM"), StoreCover(ReadCoverArt(SongPath), CoverFolder)};
}

}  // namespace vemro
