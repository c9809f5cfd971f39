// A sound output for the tests: keeps every sample written and runs its own clock, at the play
// clock's time times a rate or set by hand, so the player's sync can be watched without a sound
// server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mci/audio_output.h"
#include "mci/play_clock.h"

namespace mcitest {

struct SinkState {
    // Set by the test.
    bool fail = false;              // Start finds no device
    double rate = 1.0;              // clock speed against the wall clock
    std::int64_t manual_us = -1;    // >= 0: the clock stands here
    std::int64_t capacity_frames = 1600;

    // Seen by the test.
    mci::AudioFormat format;
    std::vector<std::int16_t> samples;   // everything written, all runs
    int starts = 0, stops = 0, suspends = 0, resumes = 0;
    bool running = false, suspended = false;
    std::int64_t run_written_frames = 0;

    // The run's clock.
    mci::PlayWatch wall;
    double banked_us = 0;   // time run before the last resume

    double RunningUs() const
    {
        if (manual_us >= 0) return static_cast<double>(manual_us);
        double t = banked_us;
        if (running && !suspended && wall.IsValid()) t += static_cast<double>(wall.ElapsedUs()) * rate;
        return t;
    }
    std::int64_t WrittenUs() const
    {
        return format.sample_rate > 0 ? run_written_frames * 1000000 / format.sample_rate : 0;
    }
    std::int64_t PlayedUs() const
    {
        return std::min<std::int64_t>(static_cast<std::int64_t>(RunningUs()), WrittenUs());
    }
};

class TestAudioOutput : public mci::AudioOutput {
public:
    explicit TestAudioOutput(std::shared_ptr<SinkState> s) : s_(std::move(s)) {}

    bool Start(const mci::AudioFormat& format, std::string* reason) override
    {
        if (s_->fail) {
            if (reason) *reason = "no sound device is there";
            return false;
        }
        s_->format = format;
        ++s_->starts;
        s_->running = true;
        s_->suspended = false;
        s_->run_written_frames = 0;
        s_->banked_us = 0;
        s_->wall.Start();
        return true;
    }
    std::int64_t BytesFree() const override
    {
        if (!s_->running || s_->suspended) return 0;
        const std::int64_t played = s_->PlayedUs() * s_->format.sample_rate / 1000000;
        const std::int64_t queued = s_->run_written_frames - played;
        return std::max<std::int64_t>(0, s_->capacity_frames - queued) * s_->format.BytesPerFrame();
    }
    std::int64_t Write(const char* data, std::int64_t bytes) override
    {
        if (!s_->running) return 0;
        const std::int64_t frames = std::min(bytes, BytesFree()) / s_->format.BytesPerFrame();
        const auto* p = reinterpret_cast<const std::int16_t*>(data);
        s_->samples.insert(s_->samples.end(), p, p + frames * s_->format.channels);
        s_->run_written_frames += frames;
        return frames * s_->format.BytesPerFrame();
    }
    void Suspend() override
    {
        if (!s_->running || s_->suspended) return;
        s_->banked_us = s_->RunningUs();
        s_->suspended = true;
        ++s_->suspends;
    }
    void Resume() override
    {
        if (!s_->running || !s_->suspended) return;
        s_->suspended = false;
        s_->wall.Start();
        ++s_->resumes;
    }
    void Stop() override
    {
        if (!s_->running) return;
        s_->running = false;
        ++s_->stops;
    }
    std::int64_t PlayedUs() const override { return s_->running ? s_->PlayedUs() : 0; }
    bool Broken(std::string*) const override { return false; }

private:
    std::shared_ptr<SinkState> s_;
};

// Puts a test output in place of the system's for the object's life.
class SinkScope {
public:
    SinkScope() : state(std::make_shared<SinkState>())
    {
        auto s = state;
        mci::SetAudioOutputFactory([s] { return std::make_unique<TestAudioOutput>(s); });
    }
    ~SinkScope() { mci::SetAudioOutputFactory(nullptr); }
    std::shared_ptr<SinkState> state;
};

} // namespace mcitest
