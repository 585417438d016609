#pragma once
// Reading LRCLIB's answers (https://lrclib.net/docs): text from a server, so anything.

#include <cstdint>
#include <string>
#include <vector>

namespace vemro {

struct TLrcLibResult {
  std::string Title, Singer, SS;
  int32_t Id;
};

// The results of a search answer that have synced lyrics; none for anything else.
std::vector<TLrcLibResult> ParseSearchAnswer(const std::string& Json);
// The synced lyrics of a get answer; empty for anything else.
std::string ParseGetAnswer(const std::string& Json);

}  // namespace vemro
