#pragma once
// The framework's exceptions.
//  [X] Exception with a UTF-16 message; what() gives it as UTF-8.
//  [X] One exception may wrap another: throw_with_nested / std::nested_exception.
//  [X] EFCreateError, EWriteError, EReadError, EOutOfResources.
//  [ ] EAbort and the other exceptions, help contexts.

#include <exception>
#include <string>

namespace vcl {

using String = std::u16string;

class Exception : public std::exception {
public:
    explicit Exception(String message);
    const String& Message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    String m_message;
    std::string m_utf8;
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// The text the framework error box shows for the exception being handled: the innermost
// message where exceptions wrap each other, or the outer one where the innermost has none;
// a full stop appended when the text is not empty and ends in a character above '.'.
String ErrorBoxText(const std::exception_ptr& error);

}
