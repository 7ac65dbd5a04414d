#pragma once

#include <stdexcept>
#include <string>

// A shader that could not be built; the text is also logged as an error.
class COpenGlException : public std::runtime_error {
public:
    explicit COpenGlException(const std::string& text);
};
