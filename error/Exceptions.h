#pragma once
// The two exception types the program's commands use: a conversion error
// shown by the central handler, and the silent abort that ends a command
// without a message.
#include <stdexcept>
#include <string>

class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // "'%s' is not a valid floating point value"
    static EConvertError InvalidFloat(const std::string& text);
    // "'%s' is not a valid integer value"
    static EConvertError InvalidInteger(const std::string& text);
};

class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};
