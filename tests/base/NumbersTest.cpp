/*
 * Tests ToInteger, which converts a floating-point or integer value to an integer type by
 * truncating toward zero. It gives nullopt for NaN, infinities and values outside the target type
 * or the optional lower and upper bounds. ClampToInteger instead pins out-of-range values to the
 * bounds and leaves only NaN unknown.
 */
#include "base/Numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace vemro {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

TEST(ToInteger, GivesWhatTheTargetHoldsAndUnknownForTheRest) {
  struct TCase {
    double Value;
    std::optional<int64_t> Expected;
  };
  const TCase Cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {2.9, 2},  // truncated, as by a cast
      {-2.9, -2},
      {1e15, 1'000'000'000'000'000},
      {kInf, std::nullopt},
      {-kInf, std::nullopt},
      {kNaN, std::nullopt},
      {-kNaN, std::nullopt},
      {9223372036854775808.0, std::nullopt},         // 2^63: one past the largest int64
      {9223372036854774784.0, 9223372036854774784},  // the largest double below 2^63
      {-9223372036854775808.0, kInt64Min},
      {-9223372036854777856.0, std::nullopt},  // the next double below -2^63
      {1e300, std::nullopt},
  };
  for (const auto& C : Cases) EXPECT_EQ(ToInteger<int64_t>(C.Value), C.Expected) << C.Value;
}

TEST(ToInteger, KeepsToTheBoundsOfNarrowAndUnsignedTypes) {
  EXPECT_EQ(ToInteger<int32_t>(2147483647.9), 2147483647);
  EXPECT_EQ(ToInteger<int32_t>(2147483648.0), std::nullopt);
  // -2147483648.9 truncates to -2147483648, the int32 minimum, which is written as -2147483647 - 1
  // to stay within int.
  EXPECT_EQ(ToInteger<int32_t>(-2147483648.9), -2147483647 - 1);
  EXPECT_EQ(ToInteger<int32_t>(-2147483649.0), std::nullopt);
  // -0.5 truncates to 0, which an unsigned type holds, while -1.0 does not fit.
  EXPECT_EQ(ToInteger<uint64_t>(-0.5), 0u);
  EXPECT_EQ(ToInteger<uint64_t>(-1.0), std::nullopt);
  EXPECT_EQ(ToInteger<uint64_t>(18446744073709551616.0), std::nullopt);  // 2^64
  EXPECT_EQ(ToInteger<int16_t>(32768.0f), std::nullopt);
  EXPECT_EQ(ToInteger<int32_t>(std::numeric_limits<float>::infinity()), std::nullopt);
  EXPECT_EQ(ToInteger<int64_t>(static_cast<long double>(kInt64Max)), kInt64Max);
}

TEST(ToInteger, RulesOutWhatTheCallerGivesNoRoomFor) {
  // The second argument is a lower bound and the third an upper bound. Both are inclusive, as 0
  // and 100 pass.
  EXPECT_EQ(ToInteger<int64_t>(-1.0, 0), std::nullopt);  // a negative count
  EXPECT_EQ(ToInteger<int64_t>(0.0, 0), 0);
  EXPECT_EQ(ToInteger<int32_t>(100.0, 0, 100), 100);
  EXPECT_EQ(ToInteger<int32_t>(101.0, 0, 100), std::nullopt);
}

TEST(ToInteger, NarrowsIntegersOnlyWhenTheyFit) {
  EXPECT_EQ(ToInteger<uint32_t>(uint64_t{4294967295}), 4294967295u);
  EXPECT_EQ(ToInteger<uint32_t>(uint64_t{4294967296}), std::nullopt);
  EXPECT_EQ(ToInteger<uint32_t>(-1), std::nullopt);
  EXPECT_EQ(ToInteger<int64_t>(std::numeric_limits<uint64_t>::max()), std::nullopt);
  // Integer inputs are also checked against the caller's bounds, and kInt64Max is above kInt64Max
  // / 8.
  EXPECT_EQ(ToInteger<int64_t>(kInt64Max, 0, kInt64Max / 8), std::nullopt);
  EXPECT_EQ(ToInteger<int64_t>(kInt64Max / 8, 0, kInt64Max / 8), kInt64Max / 8);
  EXPECT_EQ(ToInteger<int64_t>(int64_t{-1}, 0), std::nullopt);
}

TEST(ClampToInteger, PinsToTheBoundsAndLeavesOnlyNaNUnknown) {
  struct TCase {
    double Value;
    std::optional<int32_t> Expected;
  };
  const TCase Cases[] = {
      {50.7, 50},           {-3.0, 0},    {1e300, 100}, {kInf, 100}, {-kInf, 0},
      {kNaN, std::nullopt}, {100.0, 100}, {-0.9, 0},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ClampToInteger<int32_t>(C.Value, 0, 100), C.Expected) << C.Value;
  EXPECT_EQ(ClampToInteger<int64_t>(1e300, 0, kInt64Max), kInt64Max);
  // The float 3.0 is below the lower bound 5, so it is pinned to 5.
  EXPECT_EQ(ClampToInteger<int32_t>(3.0f, 5, 10), 5);
}

}  // namespace
}  // namespace vemro
