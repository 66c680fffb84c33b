// Outcome of a plug-in check: a value, or the error text the page's call
// fails with.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace dovra::plugins {

template <class T>
struct Result {
  std::optional<T> value;
  std::string error;

  static Result ok(T v) { return {std::move(v), {}}; }
  static Result fail(std::string message) { return {std::nullopt, std::move(message)}; }
  explicit operator bool() const { return value.has_value(); }
};

}  // namespace dovra::plugins
