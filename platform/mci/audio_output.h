// Where the player's sound goes: an output that takes interleaved signed 16-bit samples and
// tells how much of them has been heard. The desktop's sound server is reached through Qt
// Multimedia; tests put their own output in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mci {

struct AudioFormat {
    int sample_rate = 0;
    int channels = 0;    // 1 or 2; samples are interleaved signed 16-bit
    int BytesPerFrame() const { return channels * 2; }
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts a new run; false with the reason when no sound can be played.
    virtual bool Start(const AudioFormat& format, std::string* reason) = 0;
    // Bytes Write takes now.
    virtual std::int64_t BytesFree() const = 0;
    // Queues whole sample frames; returns the bytes taken.
    virtual std::int64_t Write(const char* data, std::int64_t bytes) = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    // Ends the run at once, dropping what is queued.
    virtual void Stop() = 0;
    // Microseconds of this run's sound that have reached the listener.
    virtual std::int64_t PlayedUs() const = 0;
    // Set when the output broke during the run (server gone); the reason is then given.
    virtual bool Broken(std::string* reason) const = 0;
};

using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

// The desktop's default sound output.
std::unique_ptr<AudioOutput> MakeSystemAudioOutput();
// A new output from the factory in force (the system's unless one was set).
std::unique_ptr<AudioOutput> MakeAudioOutput();
// Replaces the factory (for tests); an empty one restores the system's.
void SetAudioOutputFactory(AudioOutputFactory f);

} // namespace mci
