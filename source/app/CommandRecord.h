#pragma once
// The command record: a block of shared memory through which a second start (or an
// outside program) hands a command to the running player. The writer fills the record,
// then announces it with message 2734 on the command socket; the running instance
// handles it on its UI thread and clears it. The record itself carries no lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vemro {

constexpr size_t kCommandRecordSize = 65544;
constexpr size_t kCommandTextOffset = 8;
constexpr size_t kCommandTextMax = 65535;

// What a command asks of the running player; the record's first byte.
enum class TCommandCode : uint8_t {
  None = 0,
  PlayFile = 1,
  PlayNetList = 2,
  AddFile = 11,
  AddNetList = 22,
};

struct TCommand {
  TCommandCode Code = TCommandCode::None;
  std::string Text;
};

// The commands the program's arguments give, in order: the first argument is added and
// played (1), the others are added (11); after "/l" (exactly, first) every one is added.
// No argument, no command. Args excludes the program name.
std::vector<TCommand> CommandsFromArguments(const std::vector<std::string>& Args);

// One song of a command 2 or 22 text.
struct TNetListEntry {
  std::string Title;
  std::string Artist;
  std::string Path;  // on the music server, without its prefix
};
// The songs of a command 2 or 22 text: URL-encoded items "<flag><path>|<title>-<singer>",
// each ended by ","; the byte before the last one is dropped first, and a piece after
// the last "," counts only when it is not empty.
std::vector<TNetListEntry> NetListEntries(std::string Text);

// The name of the record for the user running the program.
std::string CommandRecordName();

class TCommandRecord;
// The record of the user: the shared memory object Name, or where another user planted
// an object under that name or shared memory cannot be used, the file "command.record" in
// the private instance Folder (found there by every start of this user). Refused says
// what of another user was refused, empty when nothing was. Throws std::runtime_error
// when neither can be opened.
std::unique_ptr<TCommandRecord> OpenCommandRecord(const std::string& Name,
                                                  const std::string& Folder, std::string& Refused);

enum class TRecordPlace { SharedMemory, File };

// The record under the name belongs to another user.
class TForeignRecordError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TCommandRecord {
public:
  // Opens (creating if needed) the shared memory object or file Name, private to this
  // user, and maps the whole record. Throws std::runtime_error when it cannot be mapped
  // or when the object belongs to someone else.
  explicit TCommandRecord(const std::string& Name, TRecordPlace Place = TRecordPlace::SharedMemory);
  ~TCommandRecord();
  TCommandRecord(const TCommandRecord&) = delete;
  TCommandRecord& operator=(const TCommandRecord&) = delete;

  void Clear();
  // Code, Flags 0 and at most kCommandTextMax bytes of Text; the terminating zero comes
  // from the clearing that precedes every write.
  void Write(const TCommand& Command);
  // The record as it stands: Text up to its first zero byte, never beyond kCommandTextMax.
  TCommand Read() const;

private:
  unsigned char* FBlock = nullptr;
};

}  // namespace vemro
