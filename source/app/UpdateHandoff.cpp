/*
 * Turns the update check's result into the online flag and the updater's launch. StartUpdateCheck
 * makes a check only when VEMRO_UPDATE_HOST is set, and UpdateCheckDone sets the flag and starts
 * ExeFolder + "update" with the encoded window handle and update file.
 */
#include "app/UpdateHandoff.h"

#include "base/Process.h"
#include "base/StringUtils.h"

#include <atomic>
#include <cstdlib>

namespace vemro {

namespace {

// Atomic, so Online may be read on any thread. It is only ever stored true.
std::atomic<bool> gOnline{false};

// One word for the command line, whatever the folder's name holds.
std::string Quoted(const std::string& Word) {
  std::string Text = "'";
  // Each ' becomes '\'' inside single quotes, so it's gives 'it'\''s'.
  for (char Char : Word) Text += Char == '\'' ? std::string("'\\''") : std::string(1, Char);
  return Text + "'";
}

}  // namespace

bool Online() { return gOnline.load(); }

std::string UpdaterArgument(int64_t WindowHandle, const std::string& UpdateFile) {
  return Base64Encode(std::to_string(WindowHandle) + "|" + UpdateFile);
}

std::unique_ptr<TUpdateCheck> StartUpdateCheck(IDispatcher& Dispatcher, const std::string& ExeName,
                                               TUpdateCheck::TTerminateHandler OnTerminate) {
  const char* Host = std::getenv("VEMRO_UPDATE_HOST");
  // Both an unset and an empty variable mean no check.
  if (!Host || !*Host) return nullptr;
  return std::make_unique<TUpdateCheck>(Dispatcher, ExeName, Host, std::move(OnTerminate));
}

void UpdateCheckDone(const TUpdateCheckResult& Result, const std::string& ExeFolder,
                     int64_t WindowHandle) {
  if (Result.DescriptorOk) gOnline.store(true);
  if (Result.UpdateFound)
    RunProcess(Quoted(ExeFolder + "update") + " " +
               UpdaterArgument(WindowHandle, Result.UpdateFile));
}

}  // namespace vemro
