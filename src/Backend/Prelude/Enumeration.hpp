#pragma once
// Conversions and ranges of plain enumerations whose constructors are numbered from 0 in order:
// from a position, successor, predecessor and the ranges. Asking for a constructor outside the
// enumeration is a programming fault, a developer error naming the enumeration's type.

#include <string>
#include <vector>

#include "Platform/Exceptions.hpp"
#include "Platform/Doc.hpp"

namespace quorlan::enumeration {

[[noreturn]] inline void fault(const char* type, const std::string& message) {
  platform::developerError(platform::text(std::string(type) + "." + message));
}

// The constructor at `position` of an enumeration of `count` constructors.
template <class E>
E toEnum(const char* type, int count, int position) {
  if (position < 0 || position >= count)
    fault(type, "toEnum: bad argument " + std::to_string(position) + ", outside the range (0," +
                    std::to_string(count - 1) + ")");
  return static_cast<E>(position);
}

template <class E>
E successor(const char* type, int count, E value) {
  if (static_cast<int>(value) + 1 >= count) fault(type, "succ: bad argument");
  return static_cast<E>(static_cast<int>(value) + 1);
}

template <class E>
E predecessor(const char* type, E value) {
  if (static_cast<int>(value) == 0) fault(type, "pred: bad argument");
  return static_cast<E>(static_cast<int>(value) - 1);
}

// from, from + step, ... while not past `to`, the step being then - from.
template <class E>
std::vector<E> rangeFromThenTo(const char* type, E from, E then, E to) {
  int first = static_cast<int>(from);
  int step = static_cast<int>(then) - first;
  int last = static_cast<int>(to);
  // A zero step would repeat `from` without end.
  if (step == 0) fault(type, "enumFromThenTo: zero step");
  std::vector<E> result;
  for (int i = first; step > 0 ? i <= last : i >= last; i += step) result.push_back(static_cast<E>(i));
  return result;
}

template <class E>
std::vector<E> rangeFromTo(E from, E to) {
  std::vector<E> result;
  for (int i = static_cast<int>(from); i <= static_cast<int>(to); ++i) result.push_back(static_cast<E>(i));
  return result;
}

}  // namespace quorlan::enumeration
