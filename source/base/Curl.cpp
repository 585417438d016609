/*
 * Loads libcurl on first use and returns a table of the easy-interface functions the program
 * calls. curl_global_init is looked up and run once but not kept.
 */
#include "base/Curl.h"

#include "base/LibraryFunctions.h"
#include "base/Log.h"

#include <optional>
#include <string>

namespace vemro {
namespace {

std::optional<TCurl> LoadCurl() {
  // RTLD_NOW resolves every symbol at load, so missing dependencies fail here rather than
  // mid-download. RTLD_LOCAL keeps its symbols out of the global namespace.
  void* Library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!Library) {
    LogError(std::string("no downloads: ") + dlerror());
    return std::nullopt;
  }
  TCurl Api{};
  decltype(&curl_global_init) GlobalInit = nullptr;
  // The chain stops at the first name not found.
  const bool Found = FindFunction(Library, "curl_global_init", GlobalInit) &&
                     FindFunction(Library, "curl_easy_init", Api.EasyInit) &&
                     FindFunction(Library, "curl_easy_setopt", Api.SetOption) &&
                     FindFunction(Library, "curl_easy_perform", Api.Perform) &&
                     FindFunction(Library, "curl_easy_getinfo", Api.GetInfo) &&
                     FindFunction(Library, "curl_easy_cleanup", Api.Cleanup);
  if (!Found || GlobalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    LogError("no downloads: libcurl.so.4 does not start");
    return std::nullopt;  // the library stays loaded: a half-started libcurl is not closed
  }
  return Api;
}

}  // namespace

const TCurl* Curl() {
  // A function-local static is initialised once, even across threads, so a failure is logged once
  // and every later call returns null.
  static const std::optional<TCurl> Api = LoadCurl();
  return Api ? &*Api : nullptr;
}

}  // namespace vemro
