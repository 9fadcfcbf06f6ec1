// The platform's exception family: a message-carrying root, the silent abort,
// conversion, cast, list-index and operating-system errors.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}

    const std::string& Message() const noexcept { return m_message; }
    void SetMessage(std::string message) { m_message = std::move(message); }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// Raised to leave an operation silently; the GUI's top-level handler shows nothing.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A Variant could not be converted, combined or indexed.
class EVariantError : public Exception {
public:
    using Exception::Exception;
};

// Integer arithmetic: division by zero ("Division by zero"), overflow ("Integer overflow").
class EIntError : public Exception {
public:
    using Exception::Exception;
};
class EDivByZero : public EIntError {
public:
    EDivByZero() : EIntError("Division by zero") {}
};
class EIntOverflow : public EIntError {
public:
    EIntOverflow() : EIntError("Integer overflow") {}
};

// Floating-point arithmetic: an invalid operation (0/0, a value out of an integer's
// range), division by zero, overflow.
class EMathError : public Exception {
public:
    using Exception::Exception;
};
class EInvalidOp : public EMathError {
public:
    EInvalidOp() : EMathError("Invalid floating point operation") {}
};
class EZeroDivide : public EMathError {
public:
    EZeroDivide() : EMathError("Floating point division by zero") {}
};
class EOverflow : public EMathError {
public:
    EOverflow() : EMathError("Floating point overflow") {}
};

// An object is not of the class it is taken as ("Invalid class typecast").
class EInvalidCast : public Exception {
public:
    EInvalidCast() : Exception("Invalid class typecast") {}
};

// An index outside a list ("List index out of bounds (5)").
class EListError : public Exception {
public:
    explicit EListError(int index)
        : Exception("List index out of bounds (" + std::to_string(index) + ")") {}
};

// An operating-system call failed; ErrorCode is the system's error number (0 where none).
class EOSError : public Exception {
public:
    EOSError(std::string message, int errorCode)
        : Exception(std::move(message)), m_errorCode(errorCode) {}
    int ErrorCode() const noexcept { return m_errorCode; }

private:
    int m_errorCode;
};

[[noreturn]] void Abort();
// Raises EOSError for errno value `code` with the system's text for it.
[[noreturn]] void RaiseOSError(int code);
