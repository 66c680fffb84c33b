#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace dovra {

// A failure's cause, as text for the fatal report.
struct Error {
  std::string message;
};

// Success with a value, or the cause of a failure.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// No value: empty on success.
using Status = std::optional<Error>;

}  // namespace dovra
