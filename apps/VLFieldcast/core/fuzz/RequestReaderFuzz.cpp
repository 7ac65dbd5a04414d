// libFuzzer entry point of the request reader: the input's first byte chooses the chunk size, the
// rest is fed as received bytes; a complete request must hold a body of its declared length.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "vl_fieldcast/CHttpRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] % 64 * 97;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    vl_fieldcast::CHttpRequest request;
    try {
        for (std::size_t at = 0; at < length; at += chunk)
            request.AppendData(bytes + at, static_cast<std::uint32_t>(length - at < chunk ? length - at : chunk));
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (request.IsComplete()) {
        if (request.GetContentLength() > vl_fieldcast::CHttpRequest::kMaxBodySize)
            __builtin_trap();
        if (request.GetContentLength() != 0) {
            const std::string body(request.GetBody(), request.GetContentLength());
            (void)body;
        }
        request.GetHeader("Content-Length");
    }
    return 0;
}
