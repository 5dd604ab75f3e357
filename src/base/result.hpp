// A value or an error text: how failures cross a library boundary.
#pragma once

#include <string>
#include <utility>
#include "base/expected.hpp"

namespace base {

struct Error {
    std::string message;
};

inline Error error(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result : public Expected<T, Error> {
public:
    using Expected<T, Error>::Expected;

    // The error's text; take_error() hands over the whole error.
    const std::string& error() const { return Expected<T, Error>::error().message; }
};

// Result of an operation that yields nothing but may fail.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error e) : ok_(false), error_(std::move(e.message)) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& error() const { return error_; }
    Error take_error() && { return Error{std::move(error_)}; }

private:
    bool ok_ = true;
    std::string error_;
};

using Status = Result<void>;

}  // namespace base
