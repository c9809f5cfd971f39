// Internal: the AVI header reader over any byte source, so it can run on memory (fuzzing, tests).
#pragma once

#include "avifile/avifile.h"

#include <cstddef>
#include <cstdint>

namespace avifile_detail {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads exactly n bytes at offset; false on a read error. Callers stay inside Size().
    virtual bool Read(std::uint64_t offset, void* buffer, std::size_t n) = 0;
};

// Reads the header list of a RIFF AVI file and fills info (zeroed first). Returns AVIERR_OK,
// AVIERR_NOTAVI, AVIERR_BADHEADER or AVIERR_FILEREAD.
HRESULT ParseAviHeader(ByteSource& source, AVIFILEINFO& info);

HRESULT avifile_parse_buffer(const std::uint8_t* data, std::size_t size, AVIFILEINFO* info);

} // namespace avifile_detail
