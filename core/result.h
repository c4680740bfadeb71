/*
 * Carries either a value or an error, so a caller tests ok() before reading one of them; the
 * general template tells them apart by variant index, the void one by whether an error is present.
 */
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace rw {

// A value or an error; errors are values and never thrown across modules.
template <class T, class E = std::string>
class Result {
public:
    // Choosing the alternative by index keeps the two apart even when T and E are the same type.
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    // Throws std::bad_variant_access on a success, as value() does on a failure.
    const E& error() const { return std::get<1>(v_); }

private:
    template <size_t I, class U>
    Result(std::in_place_index_t<I> i, U&& u) : v_(i, std::forward<U>(u)) {}
    std::variant<T, E> v_;
};

// For operations that only succeed or fail: `return {};` is success.
template <class E>
class Result<void, E> {
public:
    Result() = default;
    static Result failure(E error) {
        Result r;
        r.error_ = std::move(error);
        return r;
    }

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Call only after a failure, since dereferencing an empty optional is undefined.
    const E& error() const { return *error_; }

private:
    std::optional<E> error_;
};

using Status = Result<void>;

}  // namespace rw
