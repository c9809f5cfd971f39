// libFuzzer target: the AVI header reader over arbitrary bytes.
#include "avifile/avifile_parse.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    AVIFILEINFO info;
    std::memset(&info, 0xCD, sizeof info);
    const HRESULT r = avifile_detail::avifile_parse_buffer(data, size, &info);
    if (r != AVIERR_OK) {
        // A failed read leaves the record all zero.
        const AVIFILEINFO zero{};
        if (std::memcmp(&info, &zero, sizeof info) != 0)
            __builtin_trap();
    } else if (info.szFileType[sizeof info.szFileType - 1] != '\0') {
        __builtin_trap();
    }
    return 0;
}
