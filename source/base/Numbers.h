// Numbers that come from files, libraries and peers, converted to integers.
//
// A duration, position or count read from outside may be NaN, infinite, negative or
// beyond the integer it goes into; a plain cast of such a value is undefined behaviour.
// ToInteger says "unknown" (nullopt) for everything the target cannot hold or the caller
// rules out; ClampToInteger pins it to a given bound and only NaN stays unknown.
// Floating point values are truncated toward zero, as by a cast: callers that want
// rounding pass std::round(Value) or std::floor(Value), which keep NaN and infinity.

#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <utility>

namespace vemro {

namespace numbers_detail {

// Whether Whole, a whole floating point number, lies within TInt. 2^digits is a power of
// two and so exact in every floating point type, unlike TInt's maximum itself.
template <std::integral TInt, std::floating_point TFloat>
constexpr bool WithinType(TFloat Whole) {
  constexpr TFloat Above = static_cast<TFloat>(std::numeric_limits<TInt>::max() / 2 + 1) * 2;
  constexpr TFloat Lowest = static_cast<TFloat>(std::numeric_limits<TInt>::min());
  return Whole >= Lowest && Whole < Above;  // false for NaN
}

}  // namespace numbers_detail

// Value as a TInt within [Low, High]; nullopt when it is not finite or lies outside.
template <std::integral TInt, std::floating_point TFloat>
std::optional<TInt> ToInteger(TFloat Value, TInt Low = std::numeric_limits<TInt>::min(),
                              TInt High = std::numeric_limits<TInt>::max()) {
  const TFloat Whole = std::trunc(Value);
  if (!numbers_detail::WithinType<TInt>(Whole)) return std::nullopt;
  const auto Result = static_cast<TInt>(Whole);
  if (Result < Low || Result > High) return std::nullopt;
  return Result;
}

template <std::integral TInt, std::integral TOther>
constexpr std::optional<TInt> ToInteger(TOther Value, TInt Low = std::numeric_limits<TInt>::min(),
                                        TInt High = std::numeric_limits<TInt>::max()) {
  if (std::cmp_less(Value, Low) || std::cmp_greater(Value, High)) return std::nullopt;
  return static_cast<TInt>(Value);
}

// Value as a TInt, pinned to [Low, High]; nullopt only for NaN.
template <std::integral TInt, std::floating_point TFloat>
std::optional<TInt> ClampToInteger(TFloat Value, TInt Low, TInt High) {
  if (std::isnan(Value)) return std::nullopt;
  if (const auto Within = ToInteger<TInt>(Value, Low, High)) return Within;
  return Value < static_cast<TFloat>(Low) ? Low : High;
}

}  // namespace vemro
