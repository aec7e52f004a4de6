// The one way the tool's logic tells how a call went: the value it gives, or why it has none
// (as a rule the failure as the console showed it). The platform's calls give a
// platform::Status instead: success, or the system's reason.
#pragma once

#include <utility>
#include <variant>

#include "catalogue/catalogue.h"

namespace vn {

// The failure a Result is made from: `return Fail(shown);`.
template <class E>
struct Failed {
  E error;
};

template <class E>
Failed<E> Fail(E error) {
  return {std::move(error)};
}

template <class T, class E = ShownError>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class F>
  Result(Failed<F> failed) : state_(std::in_place_index<1>, std::move(failed.error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only on success.
  const T& value() const { return std::get<0>(state_); }
  T& value() { return std::get<0>(state_); }
  const T& operator*() const { return value(); }
  const T* operator->() const { return &value(); }
  // Only on failure.
  const E& error() const { return std::get<1>(state_); }
  E& error() { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// A call that gives nothing but how it went.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <class F>
  Result(Failed<F> failed) : state_(std::in_place_index<1>, std::move(failed.error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Only on failure.
  const E& error() const { return std::get<1>(state_); }
  E& error() { return std::get<1>(state_); }

 private:
  std::variant<std::monostate, E> state_;
};

}  // namespace vn
