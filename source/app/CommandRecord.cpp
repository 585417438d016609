/*
 * Hands commands from a later start to the running player through one fixed-size block, mapped
 * from a per-user shared memory object or, failing that, from a file in the instance folder.
 * CommandsFromArguments turns arguments into commands, TCommandRecord::Write puts one into the
 * block and Read takes it out. NetListEntries splits the text of a net-list command into songs.
 * OpenCommandRecord picks where the block lives, and the constructor checks its owner, rights and
 * size before mapping it.
 */
#include "app/CommandRecord.h"

#include "base/Log.h"
#include "base/StringUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemro {
namespace {

// Reads errno for its message, so it must be called straight after the call that failed, before
// anything else can change errno.
[[noreturn]] void Fail(const std::string& What, const std::string& Name) {
  throw std::runtime_error(What + " " + Name + ": " + std::strerror(errno));
}

// Closes the descriptor on every way out of the constructor, throws included; the mapping outlives
// the close.
class TFd {
public:
  explicit TFd(int Fd) : FFd(Fd) {}
  ~TFd() {
    if (FFd >= 0) close(FFd);
  }
  int Get() const { return FFd; }

private:
  int FFd;
};

}  // namespace

std::vector<TCommand> CommandsFromArguments(const std::vector<std::string>& Args) {
  // "/l" counts only as the first argument. {"a","b"} gives PlayFile a, AddFile b; {"/l","a","b"}
  // gives AddFile a, AddFile b.
  const bool AddOnly = !Args.empty() && Args[0] == "/l";
  std::vector<TCommand> Commands;
  for (size_t I = AddOnly ? 1 : 0; I < Args.size(); ++I)
    Commands.push_back(
        {Commands.empty() && !AddOnly ? TCommandCode::PlayFile : TCommandCode::AddFile, Args[I]});
  return Commands;
}

std::vector<TNetListEntry> NetListEntries(std::string Text) {
  // Removes the second-to-last byte, so "ab,c" becomes "abc"; shorter texts are left as they are.
  if (Text.size() >= 2) Text.erase(Text.size() - 2, 1);
  std::vector<TNetListEntry> Entries;
  const auto Add = [&Entries](const std::string& Item) {
    std::string Decoded = UrlDecode(Item);
    // Drops the leading flag byte, so "Xsong.mp3|Title - Singer" becomes "song.mp3|Title -
    // Singer", which splits into path "song.mp3", title "Title" and artist "Singer".
    if (!Decoded.empty()) Decoded.erase(0, 1);
    const std::string TitleArtist = GetDelimitedField(Decoded, 2, '|');
    Entries.push_back({Trim(GetDelimitedField(TitleArtist, 1, '-')),
                       Trim(GetDelimitedField(TitleArtist, 2, '-')),
                       GetDelimitedField(Decoded, 1, '|')});
  };
  size_t Start = 0;
  for (size_t Comma; (Comma = Text.find(',', Start)) != std::string::npos; Start = Comma + 1)
    Add(Text.substr(Start, Comma - Start));
  // A piece after the last comma counts only if it is not empty, so a trailing "," adds no empty
  // entry.
  if (Start < Text.size()) Add(Text.substr(Start));
  return Entries;
}

// One record per user id, e.g. "/vemro-cmd-1000" for uid 1000.
std::string CommandRecordName() { return "/vemro-cmd-" + std::to_string(getuid()); }

std::unique_ptr<TCommandRecord> OpenCommandRecord(const std::string& Name,
                                                  const std::string& Folder, std::string& Refused) {
  // Cleared first, so that an empty Refused means nothing was refused on this call.
  Refused.clear();
  try {
    return std::make_unique<TCommandRecord>(Name);
  } catch (const TForeignRecordError& Error) {
    Refused = Error.what();
  } catch (const std::runtime_error& Error) {
    // Containers and chroots often have no shared memory: nothing is wrong.
    LogDebug(std::string(Error.what()) + "; the record is a file in " + Folder);
  }
  // Folder is joined without a separator, so it must end with "/"; a failure here throws out of
  // this function.
  return std::make_unique<TCommandRecord>(Folder + "command.record", TRecordPlace::File);
}

TCommandRecord::TCommandRecord(const std::string& Name, TRecordPlace Place) {
  // O_NOFOLLOW refuses a symbolic link planted under the name, and O_CLOEXEC keeps the descriptor
  // from started programs.
  constexpr int Flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
  TFd Fd(Place == TRecordPlace::SharedMemory ? shm_open(Name.c_str(), Flags, 0600)
                                             : open(Name.c_str(), Flags, 0600));
  if (Fd.Get() < 0) Fail("cannot open the command record", Name);
  struct stat Info {};
  if (fstat(Fd.Get(), &Info) != 0) Fail("cannot inspect the command record", Name);
  // The owner is checked before any change of rights or size, so another user's object is never
  // altered.
  if (Info.st_uid != getuid())
    throw TForeignRecordError("the command record belongs to another user: " + Name + ": " +
                              std::strerror(EPERM));
  // Another program may have created it with wider rights; the record is the user's alone.
  if ((Info.st_mode & 0777) != 0600 && fchmod(Fd.Get(), 0600) != 0)
    Fail("cannot restrict the command record", Name);
  // A newly created object has size 0 and is grown here; a record that already has the right size
  // is left as it is.
  if (static_cast<size_t>(Info.st_size) != kCommandRecordSize &&
      ftruncate(Fd.Get(), kCommandRecordSize) != 0)
    Fail("cannot size the command record", Name);
  // MAP_SHARED makes writes visible to every process that maps the same record.
  void* Block = mmap(nullptr, kCommandRecordSize, PROT_READ | PROT_WRITE, MAP_SHARED, Fd.Get(), 0);
  if (Block == MAP_FAILED) Fail("cannot map the command record", Name);
  FBlock = static_cast<unsigned char*>(Block);
}

TCommandRecord::~TCommandRecord() { munmap(FBlock, kCommandRecordSize); }

void TCommandRecord::Clear() { std::memset(FBlock, 0, kCommandRecordSize); }

void TCommandRecord::Write(const TCommand& Command) {
  // Text starts at byte 8, so the longest text, 65535 bytes, ends at byte 65542 and its zero lands
  // on 65543, the last byte of the 65544-byte block.
  const size_t Length = std::min(Command.Text.size(), kCommandTextMax);
  FBlock[0] = static_cast<unsigned char>(Command.Code);
  // Bytes 1 to 7 (the flags) are always written as zero.
  std::memset(FBlock + 1, 0, kCommandTextOffset - 1);
  std::memcpy(FBlock + kCommandTextOffset, Command.Text.data(), Length);
  // A record left over from a longer command must not lengthen this one.
  FBlock[kCommandTextOffset + Length] = 0;
}

TCommand TCommandRecord::Read() const {
  const char* Text = reinterpret_cast<const char*>(FBlock + kCommandTextOffset);
  // strnlen stops at kCommandTextMax, so a record with no zero byte still yields at most 65535
  // bytes.
  return TCommand{static_cast<TCommandCode>(FBlock[0]),
                  std::string(Text, strnlen(Text, kCommandTextMax))};
}

}  // namespace vemro
