// A value or the message of what went wrong; Result<void> when there is no value.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vorlapad {

// Carries either a value or an error message back from a call that can fail. Both constructors are
// implicit, so a function can return a plain value or an Error directly, and the caller tests the
// result before reading the side it holds. The separate Error type keeps a message distinct from a
// value that is itself a string.
struct Error {
    std::string message;
};

template <typename T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Requires ok(): std::get throws std::bad_variant_access on the wrong side, and error() does
    // the same on success.
    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T* operator->() const { return &value(); }
    const T& operator*() const { return value(); }

    const std::string& error() const { return std::get<1>(state_).message; }

private:
    std::variant<T, Error> state_;
};

// Here error() can be read after success too, and is then empty.
template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error.message)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }

    const std::string& error() const { return error_; }

private:
    std::string error_;
    bool failed_ = false;
};

}  // namespace vorlapad
