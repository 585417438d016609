#pragma once
// libcurl, loaded when the first download starts rather than with the program: with the TLS,
// LDAP and SSH libraries it brings, it would add a third to what the dynamic loader resolves
// before the first sound.

#include <curl/curl.h>

namespace vemro {

struct TCurl {
  decltype(&curl_easy_init) EasyInit;
  decltype(&curl_easy_setopt) SetOption;
  decltype(&curl_easy_perform) Perform;
  decltype(&curl_easy_getinfo) GetInfo;
  decltype(&curl_easy_cleanup) Cleanup;
};

// Loaded and initialised on the first call, from any thread; null (told in the log once)
// where libcurl cannot be loaded.
const TCurl* Curl();

}  // namespace vemro
