/*
 * Checks that each log call writes one "vemro:" line to standard error only when the set level
 * lets it through, and that the level can be read from VEMRO_LOG. StandardError swaps a pipe in
 * for standard error while the calls run, then reads back what they wrote.
 */
#include "base/Log.h"

#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace vemro {
namespace {

// What the calls in Body write on the standard error.
template <class TBody>
std::string StandardError(TBody Body) {
  // Flushes first, so text buffered before the swap is not caught in the pipe.
  fflush(stderr);
  int Pipe[2];
  EXPECT_EQ(pipe(Pipe), 0);
  const int Saved = dup(STDERR_FILENO);
  dup2(Pipe[1], STDERR_FILENO);
  // Once standard error is restored, no write end of the pipe stays open, so the read loop reaches
  // end of file. Body's output must fit in the pipe's buffer, because the pipe is read only after
  // Body returns.
  close(Pipe[1]);
  Body();
  dup2(Saved, STDERR_FILENO);
  close(Saved);
  std::string Text;
  char Buffer[512];
  for (ssize_t Got; (Got = read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
    Text.append(Buffer, static_cast<size_t>(Got));
  close(Pipe[0]);
  return Text;
}

void SayEverything() {
  LogError("e");
  LogWarning("w");
  LogInfo("i");
  LogDebug("d");
}

TEST(Log, WritesWhatItsLevelLetsThroughOneLineEach) {
  const TLogLevel Before = LogLevel();
  SetLogLevel(TLogLevel::Warning);
  // At Warning, errors and warnings pass. Info lines carry no level word, as the Debug case shows.
  EXPECT_EQ(StandardError(SayEverything), "vemro: error: e\nvemro: warning: w\n");
  SetLogLevel(TLogLevel::Debug);
  EXPECT_EQ(StandardError(SayEverything),
            "vemro: error: e\nvemro: warning: w\nvemro: i\nvemro: debug: d\n");
  SetLogLevel(TLogLevel::Error);
  EXPECT_EQ(StandardError(SayEverything), "vemro: error: e\n");
  SetLogLevel(Before);
}

TEST(Log, TakesItsLevelFromTheEnvironmentInAProcessOfItsOwn) {
  // Each case runs in a freshly started test program, which reads the level anew.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct TCase {
    const char* Value;
    TLogLevel Level;
  };
  for (const TCase& Case : {TCase{"debug", TLogLevel::Debug}, TCase{"INFO", TLogLevel::Info},
                            TCase{"error", TLogLevel::Error}, TCase{"loud", TLogLevel::Warning},
                            TCase{"", TLogLevel::Warning}}) {
    const test::TScopedEnv Env("VEMRO_LOG", Case.Value);
    // The child exits with 0 only when its level matches. "INFO" shows that case is ignored, and
    // both an unknown value and an empty one fall back to Warning.
    EXPECT_EXIT(std::_Exit(LogLevel() == Case.Level ? 0 : 1), ::testing::ExitedWithCode(0), "")
        << Case.Value;
  }
}

}  // namespace
}  // namespace vemro
