/*
 * Plays 16-bit samples by pushing them into a QAudioSink on the default device and estimates how
 * much has been heard. Start opens the sink and keeps the device that Write pushes into; Stop
 * drops both, and the other calls then do nothing or return zero or false. PlayedUs depends on the
 * byte count Write keeps since Start. Callers get their output from MakeAudioOutput, which asks a
 * replaceable factory first.
 */
#include "mci/audio_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

namespace mci {

namespace {

// The desktop's sound server through Qt Multimedia, fed by pushing.
class SystemAudioOutput : public AudioOutput {
public:
    ~SystemAudioOutput() override { Stop(); }

    bool Start(const AudioFormat& format, std::string* reason) override
    {
        Stop();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            if (reason) *reason = "no sound output was found (is a sound server running?)";
            return false;
        }
        QAudioFormat f;
        f.setSampleRate(format.sample_rate);
        f.setChannelCount(format.channels);
        f.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(f)) {
            if (reason) *reason = "the sound output does not take " + std::to_string(format.sample_rate) + " Hz sound";
            return false;
        }
        bytes_per_frame_ = format.BytesPerFrame();
        rate_ = format.sample_rate;
        sink_ = std::make_unique<QAudioSink>(device, f);
        // A fifth of a second queued: enough against hiccups, short enough for a quick stop.
        sink_->setBufferSize(static_cast<qsizetype>(format.sample_rate / 5) * bytes_per_frame_);
        // The sink owns the device it returns, which is why Stop only clears the pointer.
        io_ = sink_->start();
        if (!io_ || sink_->error() != QAudio::NoError) {
            if (reason) *reason = "the sound output could not be opened";
            Stop();
            return false;
        }
        written_ = 0;
        return true;
    }

    std::int64_t BytesFree() const override
    {
        if (!sink_ || !io_) return 0;
        return sink_->bytesFree();
    }

    std::int64_t Write(const char* data, std::int64_t bytes) override
    {
        if (!io_ || bytes <= 0) return 0;
        // The sink gets whole frames only: with stereo's 4 bytes a frame, 1023 bytes become 1020,
        // and the return value tells the caller what was taken.
        bytes -= bytes % bytes_per_frame_;
        const qint64 n = io_->write(data, bytes);
        if (n > 0) written_ += n;
        return n > 0 ? n : 0;
    }

    void Suspend() override
    {
        if (sink_) sink_->suspend();
    }
    void Resume() override
    {
        if (sink_) sink_->resume();
    }

    void Stop() override
    {
        if (!sink_) return;
        // reset discards the queued sound before stop, so nothing queued plays on.
        sink_->reset();
        sink_->stop();
        sink_.reset();
        io_ = nullptr;
    }

    std::int64_t PlayedUs() const override
    {
        if (!sink_) return 0;
        // What the sink counts as processed includes what still waits in its buffer.
        const std::int64_t queued = static_cast<std::int64_t>(sink_->bufferSize() - sink_->bytesFree());
        // With 35280 bytes written, 17640 still queued and 4 bytes a frame at 44100 Hz, 4410
        // frames count as heard, which is 100000 microseconds.
        const std::int64_t heard_bytes = std::max<std::int64_t>(0, written_ - std::max<std::int64_t>(0, queued));
        const std::int64_t by_bytes = heard_bytes / bytes_per_frame_ * 1000000 / rate_;
        return std::min<std::int64_t>(sink_->processedUSecs(), by_bytes);
    }

    bool Broken(std::string* reason) const override
    {
        if (!sink_) return false;
        const QAudio::Error e = sink_->error();
        // An underrun only means that too few samples came in time, so it does not count as
        // broken.
        if (e == QAudio::NoError || e == QAudio::UnderrunError) return false;
        if (reason) *reason = "the sound output stopped working";
        return true;
    }

private:
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* io_ = nullptr;
    int bytes_per_frame_ = 2;
    int rate_ = 44100;
    std::int64_t written_ = 0;
};

AudioOutputFactory& Factory()
{
    // Built on first use, so a call during static initialisation finds it constructed.
    static AudioOutputFactory f;
    return f;
}

} // namespace

std::unique_ptr<AudioOutput> MakeSystemAudioOutput() { return std::make_unique<SystemAudioOutput>(); }

std::unique_ptr<AudioOutput> MakeAudioOutput()
{
    if (Factory()) return Factory()();
    return MakeSystemAudioOutput();
}

void SetAudioOutputFactory(AudioOutputFactory f) { Factory() = std::move(f); }

} // namespace mci
