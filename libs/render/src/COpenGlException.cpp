/*
 * Logs the text of each OpenGL exception as an error when the exception is constructed.
 */
#include "render/COpenGlException.h"

#include "utils/CWLogManager.h"

COpenGlException::COpenGlException(const std::string& text) : std::runtime_error(text)
{
    utils::LogText(utils::LogError, text.c_str());
}
