// Comparable event handlers: an object and one of its member functions. Unlike a
// std::function, two handlers made from the same object and member compare equal, so a
// list of handlers can find and remove one by identity.
#pragma once

#include <array>
#include <cstring>
#include <type_traits>
#include <typeinfo>

#include "platform/core/Object.h"

template <class Signature> class TMethod;

template <class R, class... Args> class TMethod<R(Args...)> {
public:
    TMethod() = default;

    // `object` may be of a class derived from the member's class.
    template <class O, class C>
    requires std::is_base_of_v<C, O> TMethod(O* object, R (C::*method)(Args...))
        : m_object(static_cast<C*>(object)), m_type(&typeid(C)) {
        Store(method);
        m_invoke = &Invoke<C, R (C::*)(Args...)>;
        if constexpr (std::is_base_of_v<TObject, C>) {
            m_tobject = static_cast<C*>(object);
        }
    }

    template <class O, class C>
    requires std::is_base_of_v<C, O> TMethod(const O* object, R (C::*method)(Args...) const)
        : m_object(const_cast<C*>(static_cast<const C*>(object))), m_type(&typeid(C)) {
        Store(method);
        m_invoke = &Invoke<const C, R (C::*)(Args...) const>;
        if constexpr (std::is_base_of_v<TObject, C>) {
            m_tobject = const_cast<C*>(static_cast<const C*>(object));
        }
    }

    // Calls the member on the object; an empty handler must not be called.
    R operator()(Args... args) const { return m_invoke(m_object, m_code, args...); }

    explicit operator bool() const { return m_invoke != nullptr; }

    // The object the handler calls into, when it is a TObject (else null); lists use it
    // to drop handlers of objects that are destroyed.
    TObject* Object() const { return m_tobject; }

    friend bool operator==(const TMethod& a, const TMethod& b) {
        if (a.m_invoke == nullptr || b.m_invoke == nullptr) {
            return a.m_invoke == b.m_invoke;
        }
        return a.m_object == b.m_object && *a.m_type == *b.m_type && a.m_code == b.m_code;
    }

private:
    // Room for a member-function pointer of any class (two words in the common ABIs).
    using Code = std::array<unsigned char, 2 * sizeof(void*)>;

    template <class M> void Store(M method) {
        static_assert(sizeof(M) <= sizeof(Code), "member-function pointer too large");
        std::memcpy(m_code.data(), &method, sizeof(M));
    }

    template <class C, class M> static R Invoke(void* object, const Code& code, Args... args) {
        M method;
        std::memcpy(&method, code.data(), sizeof(M));
        return (static_cast<C*>(object)->*method)(args...);
    }

    void* m_object = nullptr;
    TObject* m_tobject = nullptr;
    const std::type_info* m_type = nullptr;
    Code m_code{};
    R (*m_invoke)(void*, const Code&, Args...) = nullptr;
};

// A notify handler: called with the object that sends the notification.
using TNotifyMethod = TMethod<void(TObject*)>;
