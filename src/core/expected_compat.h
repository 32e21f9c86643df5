/*
 * Holds either a value or an error in one variant, index 0 for the value and index 1 for the
 * error; has_value only asks which index is active. A failing function returns an unexpected,
 * which converts to an expected with any value type, so an error can travel up without naming that
 * type. value checks and throws bad_expected_access, while the dereference operators and error
 * leave the check to the caller. A partial specialization serves operations that have no value to
 * return.
 */
#pragma once

// std::expected for compilers whose standard library holds it back: clang
// before 19 with libstdc++ (the fuzzing build uses clang) sees <expected>
// empty, because libstdc++ asks for a newer concepts feature level than
// those versions announce. This is the part of the C++23 interface that our
// code uses, with the standard's names, so that the same sources build with
// both compilers. GCC builds never include it.

#include <exception>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

template <class E>
class unexpected {
public:
    // unexpected itself is excluded so that copying or moving one reaches the copy and move
    // constructors instead of this template.
    template <class G = E>
    requires(!is_same_v<remove_cvref_t<G>, unexpected> &&
             !is_same_v<remove_cvref_t<G>, in_place_t> &&
             is_constructible_v<E, G>) constexpr explicit unexpected(G&& e)
        : error_(std::forward<G>(e)) {}

    constexpr const E& error() const& noexcept { return error_; }
    constexpr E& error() & noexcept { return error_; }
    // Lets the converting constructors of expected move the error out of a temporary instead of
    // copying it.
    constexpr E&& error() && noexcept { return std::move(error_); }

private:
    E error_;
};

// The constructor takes a G, from which E cannot be deduced; this guide is what makes
// std::unexpected(driver.error()) an unexpected<Error>.
template <class E>
unexpected(E) -> unexpected<E>;

struct unexpect_t {
    explicit unexpect_t() = default;
};
inline constexpr unexpect_t unexpect{};

template <class E>
class bad_expected_access : public exception {
public:
    explicit bad_expected_access(E e) : error_(std::move(e)) {}
    const char* what() const noexcept override { return "bad access to std::expected"; }
    const E& error() const& noexcept { return error_; }

private:
    E error_;
};

template <class T, class E>
class expected {
public:
    using value_type = T;
    using error_type = E;
    using unexpected_type = unexpected<E>;

    // A success holding a value-initialized T, not an error.
    constexpr expected() : v_(in_place_index<0>) {}
    // Implicit, so that a function can simply return its value. The index rather than the type
    // picks the alternative, which keeps value and error apart even when T and E are the same
    // type.
    template <class U = T>
    requires(!is_same_v<remove_cvref_t<U>, expected> && !is_same_v<remove_cvref_t<U>, in_place_t> &&
             is_constructible_v<T, U>) constexpr expected(U&& v)
        : v_(in_place_index<0>, std::forward<U>(v)) {}
    template <class G>
    constexpr expected(const unexpected<G>& e) : v_(in_place_index<1>, e.error()) {}
    template <class G>
    constexpr expected(unexpected<G>&& e) : v_(in_place_index<1>, std::move(e).error()) {}
    template <class... Args>
    constexpr explicit expected(in_place_t, Args&&... args)
        : v_(in_place_index<0>, std::forward<Args>(args)...) {}
    template <class... Args>
    constexpr explicit expected(unexpect_t, Args&&... args)
        : v_(in_place_index<1>, std::forward<Args>(args)...) {}

    constexpr bool has_value() const noexcept { return v_.index() == 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }

    // check runs before std::get, so a wrong access throws bad_expected_access with the error
    // inside, not the variant's own exception.
    constexpr T& value() & { return check(), std::get<0>(v_); }
    constexpr const T& value() const& { return check(), std::get<0>(v_); }
    constexpr T&& value() && { return check(), std::move(std::get<0>(v_)); }
    // Requires has_value(): get_if gives null when an error is held, and dereferencing that is
    // undefined. operator-> returns the same null as it is.
    constexpr T& operator*() & noexcept { return *std::get_if<0>(&v_); }
    constexpr const T& operator*() const& noexcept { return *std::get_if<0>(&v_); }
    constexpr T&& operator*() && noexcept { return std::move(*std::get_if<0>(&v_)); }
    constexpr T* operator->() noexcept { return std::get_if<0>(&v_); }
    constexpr const T* operator->() const noexcept { return std::get_if<0>(&v_); }

    // Requires !has_value(), for the same reason as operator* requires a value.
    constexpr E& error() & noexcept { return *std::get_if<1>(&v_); }
    constexpr const E& error() const& noexcept { return *std::get_if<1>(&v_); }
    constexpr E&& error() && noexcept { return std::move(*std::get_if<1>(&v_)); }

    template <class U>
    constexpr T value_or(U&& other) const& {
        return has_value() ? **this : static_cast<T>(std::forward<U>(other));
    }
    template <class U>
    constexpr T value_or(U&& other) && {
        // Moves the value out, as the expected is a temporary or was given up by its owner.
        return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(other));
    }

private:
    void check() const {
        if (!has_value()) {
            throw bad_expected_access<E>(error());
        }
    }
    variant<T, E> v_;
};

// A variant cannot hold void, so monostate takes index 0 as the mark of success and the index
// tests stay the same as in the general template.
template <class E>
class expected<void, E> {
public:
    using value_type = void;
    using error_type = E;
    using unexpected_type = unexpected<E>;

    // A default variant holds its first alternative, so "return {};" reports success.
    constexpr expected() noexcept = default;
    template <class G>
    constexpr expected(const unexpected<G>& e) : v_(in_place_index<1>, e.error()) {}
    template <class G>
    constexpr expected(unexpected<G>&& e) : v_(in_place_index<1>, std::move(e).error()) {}
    constexpr explicit expected(in_place_t) noexcept {}
    template <class... Args>
    constexpr explicit expected(unexpect_t, Args&&... args)
        : v_(in_place_index<1>, std::forward<Args>(args)...) {}

    constexpr bool has_value() const noexcept { return v_.index() == 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr void operator*() const noexcept {}
    constexpr void value() const {
        if (!has_value()) {
            throw bad_expected_access<E>(error());
        }
    }

    constexpr E& error() & noexcept { return *std::get_if<1>(&v_); }
    constexpr const E& error() const& noexcept { return *std::get_if<1>(&v_); }
    constexpr E&& error() && noexcept { return std::move(*std::get_if<1>(&v_)); }

private:
    variant<monostate, E> v_;
};

}  // namespace std
