/*
 * Loads the lyrics download library lazily, once, on the first call to Available, Reachable or
 * Session, and hands out sessions that keep the service's mutex locked for as long as they live.
 * Load runs under std::call_once, so threads that arrive together wait for a single load. When
 * dlopen, the create function or the object fails, FObject stays null, and every session method
 * then does nothing or returns an empty result. The destructor releases the object before it
 * closes the library.
 */
#include "lyrics/LrcService.h"

#include "base/LibraryFunctions.h"
#include "base/Process.h"

#include <cstdlib>

namespace vemro {
namespace {
constexpr int32_t kDownloadBufferSize = 4096;

std::string Text(const char* S) { return S ? S : ""; }
}  // namespace

TLrcService::TLrcService() : TLrcService(GetAppDir()) {}

TLrcService::TLrcService(const std::string& ProgramFolder) : FPath(ProgramFolder) {
  // A slash is added only when it is missing. An empty folder leaves a bare library name, which
  // dlopen looks up in its usual search paths.
  if (!FPath.empty() && FPath.back() != '/') FPath += '/';
  FPath += kLrcDownloadLibrary;
}

void TLrcService::Load() {
  std::call_once(FLoaded, [this] {
    FLibrary = dlopen(FPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!FLibrary) return;
    TLrcCreateObj Create = nullptr;
    if (FindFunction(FLibrary, kLrcCreateObjName, Create)) FObject = Create(&kLrcDownloadIid);
    // If the create function is absent or returns null, the library is closed at once and FLibrary
    // is nulled, so the destructor has nothing left to close.
    if (!FObject) {
      dlclose(FLibrary);
      FLibrary = nullptr;
      return;
    }
    FindFunction(FLibrary, kLrcReachableName, FReachable);  // optional: Reachable says no
  });
}

bool TLrcService::Available() {
  Load();
  return FObject != nullptr;
}

bool TLrcService::Reachable() {
  Load();
  return FReachable && FReachable() != 0;
}

TLrcService::TSession TLrcService::Session() {
  Load();
  // Load runs before FLock is taken. The lock is moved into the session, so it stays held until
  // the session is destroyed.
  return TSession(std::unique_lock(FLock), FObject);
}

TLrcService::~TLrcService() {
  // The object's code lives in the library: release it before closing that.
  if (FObject) FObject->Release();
  if (FLibrary) dlclose(FLibrary);
}

void TLrcService::TSession::Clear() {
  if (FObject) FObject->Clear();
}

void TLrcService::TSession::Search(const std::string& Title, const std::string& Artist,
                                   const std::string& Extra) {
  if (FObject) FObject->Search(Title.c_str(), Artist.c_str(), Extra.c_str(), 0);
}

int32_t TLrcService::TSession::Count() { return FObject ? FObject->Count() : 0; }

std::optional<TLrcResult> TLrcService::TSession::GetItem(int32_t Index) {
  const TLrcSearchResult* Result = FObject ? FObject->GetItem(Index) : nullptr;
  if (!Result) return std::nullopt;
  return TLrcResult{Text(Result->Title), Text(Result->Singer), Text(Result->SS), Result->Id};
}

std::string TLrcService::TSession::Download(int32_t Id) {
  if (!FObject) return {};
  char* Buffer = static_cast<char*>(std::malloc(kDownloadBufferSize));
  if (!Buffer) return {};
  // Starting with a NUL means an object that writes nothing gives an empty string. Text also turns
  // a null pointer into an empty string.
  Buffer[0] = '\0';
  FObject->Download(Id, &Buffer, kDownloadBufferSize);
  std::string Result = Text(Buffer);
  std::free(Buffer);
  return Result;
}

}  // namespace vemro
