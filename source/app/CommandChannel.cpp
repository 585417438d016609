/*
 * Implements the single-instance rendezvous. InstanceFolder picks a private per-user folder,
 * TInstanceLock takes flock locks on files in it, TCommandServer listens on a Unix socket there,
 * and TCommandClient connects to that socket. The server reads each peer's bytes into a pending
 * buffer and cuts them into 12-byte frames. It passes each frame to the handler and writes back a
 * 4-byte answer for remote-control frames. Clients write frames with the same encoding, and Send
 * blocks on poll until the answer comes. The server needs a running Qt event loop, because its
 * socket notifiers are what call Accept and Serve.
 */
#include "app/CommandChannel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vemro {
namespace {

constexpr size_t kMaxPeers = 32;

// Appends strerror(errno), so callers must set errno, or keep the failing call's errno, before
// calling it.
[[noreturn]] void Fail(const std::string& What) {
  throw std::runtime_error(What + ": " + std::strerror(errno));
}

// Writes the least significant byte first, whatever the host's byte order, so 1807 (0x70F) becomes
// 0F 07 00 00.
void PutLittleEndian(unsigned char* Out, int32_t Value) {
  const auto U = static_cast<uint32_t>(Value);
  for (int I = 0; I < 4; ++I) Out[I] = static_cast<unsigned char>(U >> (8 * I));
}

int32_t GetLittleEndian(const unsigned char* In) {
  uint32_t U = 0;
  for (int I = 0; I < 4; ++I) U |= static_cast<uint32_t>(In[I]) << (8 * I);
  return static_cast<int32_t>(U);
}

sockaddr_un SocketAddress(const std::string& Path) {
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL copied below, so a path exactly as long as the
  // array is refused.
  if (Path.size() >= sizeof(Address.sun_path)) {
    errno = ENAMETOOLONG;
    Fail("command socket path " + Path);
  }
  std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
  return Address;
}

// Makes Folder (mode 0700) or checks that the existing one is a real folder of this
// user that nobody else can enter; in /tmp anyone could have made it first.
void EnsurePrivateFolder(const std::string& Folder) {
  if (mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot create " + Folder);
  struct stat Info {};
  // lstat does not follow links, so a symbolic link planted under Folder's name fails the S_ISDIR
  // test instead of being judged by its target.
  if (lstat(Folder.c_str(), &Info) != 0) Fail("cannot inspect " + Folder);
  if (!S_ISDIR(Info.st_mode) || Info.st_uid != getuid()) {
    errno = EPERM;
    Fail(Folder + " is not a folder of this user");
  }
  // An existing folder of this user with, say, mode 0755 is narrowed to 0700 rather than refused.
  if ((Info.st_mode & 0777) != 0700 && chmod(Folder.c_str(), 0700) != 0)
    Fail("cannot restrict " + Folder);
}

bool WriteAll(int Fd, const unsigned char* Bytes, size_t Length) {
  while (Length > 0) {
    // MSG_NOSIGNAL turns a vanished reader into an EPIPE failure instead of a SIGPIPE that would
    // end the process; a zero-byte send also counts as failure.
    const ssize_t Done = send(Fd, Bytes, Length, MSG_NOSIGNAL);
    if (Done < 0 && errno == EINTR) continue;
    if (Done <= 0) return false;
    Bytes += Done;
    Length -= static_cast<size_t>(Done);
  }
  return true;
}

}  // namespace

std::array<unsigned char, kFrameSize> EncodeFrame(const TMessageFrame& Frame) {
  std::array<unsigned char, kFrameSize> Bytes{};
  PutLittleEndian(Bytes.data(), Frame.Msg);
  PutLittleEndian(Bytes.data() + 4, Frame.WParam);
  PutLittleEndian(Bytes.data() + 8, Frame.LParam);
  return Bytes;
}

TMessageFrame DecodeFrame(const unsigned char* Bytes) {
  return {GetLittleEndian(Bytes), GetLittleEndian(Bytes + 4), GetLittleEndian(Bytes + 8)};
}

std::string InstanceFolder(std::string& Refused) {
  Refused.clear();
  const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string Usual = Runtime && *Runtime ? std::string(Runtime) + "/vemro"
                                                : "/tmp/vemro-" + std::to_string(getuid());
  try {
    EnsurePrivateFolder(Usual);
    return Usual + "/";
  } catch (const std::runtime_error& Error) {
    Refused = Error.what();
  }
  // Somebody else holds the usual place. The user's cache folder is the user's own and
  // the same for every start, so that a second start still finds the first.
  const char* Cache = std::getenv("XDG_CACHE_HOME");
  const char* Home = std::getenv("HOME");
  const std::string CacheFolder = Cache && *Cache ? Cache
                                  : Home && *Home ? std::string(Home) + "/.cache"
                                                  : "";
  if (!CacheFolder.empty()) {
    try {
      // The result is not checked: when CacheFolder cannot be made, EnsurePrivateFolder below
      // fails and the last fallback is tried.
      mkdir(CacheFolder.c_str(), 0700);
      EnsurePrivateFolder(CacheFolder + "/vemro-runtime");
      return CacheFolder + "/vemro-runtime/";
    } catch (const std::runtime_error& Error) {
      Refused += "; " + std::string(Error.what());
    }
  }
  // mkdtemp fills in the X's with a new name each time and makes the folder 0700, so this last
  // resort is not shared with other starts.
  std::string Fresh = "/tmp/vemro-" + std::to_string(getuid()) + "-XXXXXX";
  if (!mkdtemp(Fresh.data())) Fail("cannot create a private folder in /tmp");
  return Fresh + "/";
}

std::string CommandSocketPath(const std::string& Folder) { return Folder + "command.sock"; }

std::unique_ptr<TInstanceLock> TInstanceLock::Acquire(const std::string& Path, int Flags) {
  // O_NOFOLLOW refuses a link in place of the lock file; O_CLOEXEC keeps programs started later
  // through exec from inheriting the descriptor, and with it the lock.
  const int Fd = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Fd < 0) return nullptr;
  int Locked;
  // Retries only when a signal interrupts; with LOCK_NB a held lock fails at once, while with
  // flags 0 the call blocks until the holder lets go.
  while ((Locked = flock(Fd, LOCK_EX | Flags)) != 0 && errno == EINTR) {
  }
  if (Locked != 0) {
    close(Fd);
    return nullptr;
  }
  return std::unique_ptr<TInstanceLock>(new TInstanceLock(Fd));
}

std::unique_ptr<TInstanceLock> TInstanceLock::TryAcquire(const std::string& Folder) {
  return Acquire(Folder + "instance.lock", LOCK_NB);
}

std::unique_ptr<TInstanceLock> TInstanceLock::WaitHandOverTurn(const std::string& Folder) {
  return Acquire(Folder + "handover.lock", 0);
}

TInstanceLock::~TInstanceLock() { close(FFd); }

int TInstanceLock::Descriptor() const { return FFd; }

struct TCommandServer::TPeer {
  std::unique_ptr<QSocketNotifier> Notifier;
  std::vector<unsigned char> Pending;
};

TCommandServer::TCommandServer(const std::string& SocketPath, THandler Handler)
    : FPath(SocketPath), FHandler(std::move(Handler)) {
  const sockaddr_un Address = SocketAddress(FPath);
  FListenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (FListenFd < 0) Fail("cannot create the command socket");
  // Removes a socket file left by a process that ended, since bind fails on an existing path.
  unlink(FPath.c_str());
  // The socket file is created with the rights the umask leaves; none but the user's.
  const mode_t OldMask = umask(0177);
  const int Bound = bind(FListenFd, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address));
  // Restored straight after bind, so only the socket file gets mode 0600 (0777 masked by 0177).
  umask(OldMask);
  if (Bound != 0 || listen(FListenFd, 64) != 0) {
    // close may change errno, and Fail reports errno, so the bind or listen error is saved across
    // it.
    const int Error = errno;
    close(FListenFd);
    errno = Error;
    Fail("cannot listen on " + FPath);
  }
  FListenNotifier = std::make_unique<QSocketNotifier>(FListenFd, QSocketNotifier::Read);
  QObject::connect(FListenNotifier.get(), &QSocketNotifier::activated, [this] { Accept(); });
}

// Notifiers are destroyed before their descriptors close, so none watches a closed or reused
// descriptor; the socket file is removed last.
TCommandServer::~TCommandServer() {
  for (auto& [Fd, Peer] : FPeers) {
    Peer->Notifier.reset();
    close(Fd);
  }
  FListenNotifier.reset();
  close(FListenFd);
  unlink(FPath.c_str());
}

void TCommandServer::Accept() {
  for (;;) {
    // The listening socket is non-blocking, so the loop takes every waiting connection and stops
    // when accept4 fails, as it does once the queue is empty.
    const int Fd = accept4(FListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (Fd < 0) return;
    ucred Peer{};
    socklen_t Size = sizeof(Peer);
    // SO_PEERCRED gives the connecting process's credentials; connections from other users, and
    // any beyond kMaxPeers, are closed unread.
    const bool SameUser =
        getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Peer, &Size) == 0 && Peer.uid == getuid();
    if (!SameUser || FPeers.size() >= kMaxPeers) {
      close(Fd);
      continue;
    }
    auto Entry = std::make_unique<TPeer>();
    Entry->Notifier = std::make_unique<QSocketNotifier>(Fd, QSocketNotifier::Read);
    QObject::connect(Entry->Notifier.get(), &QSocketNotifier::activated, [this, Fd] { Serve(Fd); });
    FPeers.emplace(Fd, std::move(Entry));
  }
}

void TCommandServer::Serve(int Fd) {
  TPeer& Peer = *FPeers.at(Fd);
  unsigned char Buffer[4096];
  const ssize_t Got = recv(Fd, Buffer, sizeof(Buffer), 0);
  // A spurious wake-up or a signal leaves the peer in place; 0 (the peer closed) or any other
  // error drops it.
  if (Got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (Got <= 0) {
    Drop(Fd);
    return;
  }
  Peer.Pending.insert(Peer.Pending.end(), Buffer, Buffer + Got);
  // A handler may run a nested event loop; this peer waits until its frames are done.
  Peer.Notifier->setEnabled(false);
  size_t Used = 0;
  bool Broken = false;
  // Takes only whole frames: with 30 pending bytes, two frames (24 bytes) are handled and 6 bytes
  // wait for the rest of the third.
  for (; !Broken && Peer.Pending.size() - Used >= kFrameSize; Used += kFrameSize) {
    const TMessageFrame Frame = DecodeFrame(Peer.Pending.data() + Used);
    const int32_t Result = FHandler(Frame);
    // Only remote-control frames are answered; a failed write of the answer ends the loop and
    // drops the peer.
    if (Frame.Msg == kRemoteControlMessage) {
      unsigned char Answer[4];
      PutLittleEndian(Answer, Result);
      Broken = !WriteAll(Fd, Answer, sizeof(Answer));
    }
  }
  if (Broken) {
    Drop(Fd);
    return;
  }
  // Keeps the unfinished tail at the front of Pending for the next read.
  Peer.Pending.erase(Peer.Pending.begin(), Peer.Pending.begin() + static_cast<ptrdiff_t>(Used));
  Peer.Notifier->setEnabled(true);
}

void TCommandServer::Drop(int Fd) {
  FPeers.erase(Fd);
  close(Fd);
}

std::unique_ptr<TCommandClient> TCommandClient::Connect(const std::string& SocketPath) {
  sockaddr_un Address{};
  try {
    Address = SocketAddress(SocketPath);
  } catch (const std::runtime_error&) {
    return nullptr;
  }
  const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return nullptr;
  if (connect(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) != 0) {
    close(Fd);
    return nullptr;
  }
  return std::unique_ptr<TCommandClient>(new TCommandClient(Fd));
}

TCommandClient::~TCommandClient() { close(FFd); }

bool TCommandClient::Post(const TMessageFrame& Frame) {
  const auto Bytes = EncodeFrame(Frame);
  return WriteAll(FFd, Bytes.data(), Bytes.size());
}

// Each poll waits up to TimeoutMs, so an answer that arrives in pieces can take longer in total; a
// closed connection or a timeout gives nullopt.
std::optional<int32_t> TCommandClient::Send(const TMessageFrame& Frame, int TimeoutMs) {
  if (!Post(Frame)) return std::nullopt;
  unsigned char Answer[4];
  size_t Got = 0;
  while (Got < sizeof(Answer)) {
    pollfd Wait{FFd, POLLIN, 0};
    const int Ready = poll(&Wait, 1, TimeoutMs);
    if (Ready < 0 && errno == EINTR) continue;
    if (Ready <= 0) return std::nullopt;
    const ssize_t Done = recv(FFd, Answer + Got, sizeof(Answer) - Got, 0);
    if (Done < 0 && errno == EINTR) continue;
    if (Done <= 0) return std::nullopt;
    Got += static_cast<size_t>(Done);
  }
  return GetLittleEndian(Answer);
}

}  // namespace vemro
