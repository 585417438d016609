/*
 * Fetches a URL into a string with one libcurl easy handle per call. HttpGetText sets the options
 * and hands AppendBody a TBody, which collects the body up to its byte limit. The unique_ptr frees
 * the handle on every return path.
 */
#include "base/HttpGet.h"

#include "base/Curl.h"

#include <algorithm>
#include <memory>

namespace vemro {
namespace {

struct TBody {
  std::string Text;
  size_t MaxBytes;
};

// Text never grows past MaxBytes, so Room cannot underflow. With MaxBytes 10, 8 bytes held and a
// chunk of 5, two bytes are appended and 0 is returned, which libcurl treats as a write error and
// stops.
size_t AppendBody(char* Data, size_t Size, size_t Count, void* User) {
  auto& Body = *static_cast<TBody*>(User);
  const size_t Bytes = Size * Count;
  const size_t Room = Body.MaxBytes - Body.Text.size();
  Body.Text.append(Data, std::min(Bytes, Room));
  return Bytes <= Room ? Bytes : 0;  // 0 ends the transfer once the limit is reached
}

// Every byte up to 32 (space and control bytes) counts as blank. Last is searched back only as far
// as First, so an all-blank string gives an empty one.
std::string Trimmed(const std::string& S) {
  const auto IsBlank = [](char C) { return static_cast<unsigned char>(C) <= 32; };
  const auto First = std::find_if_not(S.begin(), S.end(), IsBlank);
  const auto Last =
      std::find_if_not(S.rbegin(), std::string::const_reverse_iterator(First), IsBlank).base();
  return std::string(First, Last);
}

}  // namespace

std::string HttpGetText(const std::string& Url, const THttpLimits& Limits) {
  const TCurl* Api = vemro::Curl();
  if (!Api) return {};
  const std::unique_ptr<CURL, decltype(Api->Cleanup)> Easy(Api->EasyInit(), Api->Cleanup);
  if (!Easy) return {};
  const std::string Address = Trimmed(Url);
  TBody Body{{}, Limits.MaxBytes};
  CURL* C = Easy.get();
  const auto Set = Api->SetOption;
  Set(C, CURLOPT_URL, Address.c_str());
  Set(C, CURLOPT_USERAGENT, "Internet Explorer");
  // The redirect setting limits the protocols that followed Locations may switch to as well.
  Set(C, CURLOPT_PROTOCOLS_STR, "http,https");
  Set(C, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Set(C, CURLOPT_FOLLOWLOCATION, 1L);
  Set(C, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its timeouts, which a worker thread must not rely on.
  Set(C, CURLOPT_NOSIGNAL, 1L);
  Set(C, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Limits.ConnectTimeoutMs));
  Set(C, CURLOPT_TIMEOUT_MS, static_cast<long>(Limits.TimeoutMs));
  Set(C, CURLOPT_WRITEFUNCTION, AppendBody);
  Set(C, CURLOPT_WRITEDATA, &Body);
  // The result code is ignored; the caller only sees the body.
  Api->Perform(C);  // failures leave what arrived so far
  return Body.Text;
}

}  // namespace vemro
