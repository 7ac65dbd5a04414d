/*
 * Makes the stream exception carry a numeric code and log its message as an error as soon as it is
 * constructed.
 */
#include "media/MediaStream.h"

#include <utils/CWLogManager.h>

MediaStream::MediaException::MediaException(int32_t code, const std::string& message)
    : std::runtime_error(message), m_Code(code)
{
    utils::LogWrite(utils::LogError, message.data(), message.size());
}
