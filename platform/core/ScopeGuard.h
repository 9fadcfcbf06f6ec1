// State put back however a scope ends: by its last statement, a return or an exception.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

// Gives a variable a value for the scope and puts back the value it had before. A value
// assigned to the variable inside the scope is overwritten by the kept one at the end.
// Putting the value back cannot fail: the type's move assignment must not throw, so the
// guard never throws out of its destructor, also not while an exception unwinds the scope.
template <class T> class TKeepValue {
    static_assert(std::is_nothrow_move_assignable_v<T>,
                  "putting the kept value back must not be able to fail");

public:
    TKeepValue(T& value, T temporary) : m_value(value), m_kept(value) {
        m_value = std::move(temporary);
    }
    TKeepValue(const TKeepValue&) = delete;
    TKeepValue& operator=(const TKeepValue&) = delete;
    ~TKeepValue() { m_value = std::move(m_kept); }

private:
    T& m_value;
    T m_kept;
};

// Runs an action however the scope ends. When the scope ends normally an exception of the
// action leaves the scope, as it would from a statement written at its end. When the scope
// ends by an exception, the action runs and that exception goes on unchanged: one the action
// raises then is dropped, since a second exception out of a destructor would end the
// program, and the first is the one that says what went wrong.
template <class F> class TOnExit {
public:
    explicit TOnExit(F action)
        : m_action(std::move(action)), m_unwinding(std::uncaught_exceptions()) {}
    TOnExit(const TOnExit&) = delete;
    TOnExit& operator=(const TOnExit&) = delete;
    ~TOnExit() noexcept(false) {
        if (std::uncaught_exceptions() <= m_unwinding) {
            m_action();
            return;
        }
        try {
            m_action();
        } catch (...) {
            // The exception that ends the scope is the one to report.
        }
    }

private:
    F m_action;
    // Exceptions in flight when the guard was made: more at its end means the scope unwinds.
    int m_unwinding;
};
