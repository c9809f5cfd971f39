// The first audio stream of a media file, decoded and converted to interleaved signed 16-bit
// samples. It has its own demuxer, so it runs beside the picture's device without sharing its
// reading position. Positions are sample frames at Format().sample_rate from the file's time
// zero (the time of the picture's first frame); a stream that starts late reads as silence up
// to its start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mci/audio_output.h"

namespace mci {

class AudioStream {
public:
    enum class OpenResult { Ok, NoAudio, Failed };

    AudioStream();
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // Failed leaves the reason (our words) in *reason; NoAudio: the file has no audio stream.
    OpenResult Open(const std::string& path, std::string* reason);
    void Close();
    bool IsOpen() const;

    const AudioFormat& Format() const;
    // The stream's end in sample frames as far as the header tells (0 when unknown).
    std::int64_t EndFrame() const;

    // Makes the next Read start at sample frame `frame`. False with a reason when the stream
    // cannot be read there.
    bool Seek(std::int64_t frame, std::string* reason);
    // Up to max_frames sample frames into out (channels interleaved). 0 at the stream's end;
    // -1 with a reason when the stream is too damaged to go on.
    std::int64_t Read(std::int16_t* out, std::int64_t max_frames, std::string* reason);
    // Packets that failed to decode since Open.
    int DecodeErrors() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace mci
