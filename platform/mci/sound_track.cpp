/*
 * Moves 16-bit samples from an audio stream through a buffer to an audio output, and reads back
 * from the output how much has been heard. Play seeks, starts the output and pumps once; from then
 * on a timer pumps until the sound is paused, stopped, closed or breaks off. Each pump tops up the
 * output, then checks that its clock still moves. The state lives in Impl, and heard and written
 * amounts count from the start of the current play, not of the file. The timer needs a Qt event
 * loop on its thread.
 */
#include "mci/sound_track.h"

#include <algorithm>
#include <vector>

#include <QTimer>

#include "mci/audio_output.h"
#include "mci/audio_stream.h"
#include "mci/play_clock.h"

namespace mci {

namespace {

bool g_notice_taken = false;

constexpr int kPumpMs = 10;
// A running output whose clock stands still this long counts as broken.
constexpr qint64 kStallMs = 3000;

} // namespace

bool TakeFirstSoundNotice()
{
    const bool first = !g_notice_taken;
    g_notice_taken = true;
    return first;
}

void ResetSoundNotices() { g_notice_taken = false; }

struct SoundTrack::Impl {
    enum class State { Idle, Playing, Paused };

    AudioStream stream;
    // The stream is opened when first needed, so opening a file for its picture costs nothing.
    std::string path;
    // Set before the one attempt to open, so a failed opening is not tried again until Close
    // clears it.
    bool looked = false;
    bool has_audio = false;
    std::string open_problem;   // why the stream cannot be read
    std::string problem;
    std::unique_ptr<AudioOutput> out;
    State state = State::Idle;
    bool broke = false;
    // Pump also runs straight from Play and Resume, so this may be called before they return.
    std::function<void(const std::string&)> on_problem;

    QTimer pump;
    std::int64_t range_frames = -1;   // frames the range holds; -1: to the stream's end
    std::int64_t read_frames = 0;
    bool read_done = false;
    // Bytes read but not yet taken by the output; pending_pos is the first one still to write.
    std::vector<char> pending;
    std::size_t pending_pos = 0;
    std::int64_t written_frames = 0;

    // Watching the output's clock.
    std::int64_t last_heard = -1;
    PlayWatch heard_since;    // since last_heard changed
    PlayWatch drain_clock;    // since everything was written
    std::int64_t heard_at_drain = 0;

    Impl()
    {
        pump.setInterval(kPumpMs);
        QObject::connect(&pump, &QTimer::timeout, [this] { Pump(); });
    }

    const AudioFormat& Format() const { return stream.Format(); }

    std::int64_t WrittenUs() const
    {
        return Format().sample_rate > 0 ? written_frames * 1000000 / Format().sample_rate : 0;
    }

    // Clamped to what was written, so an output clock running ahead cannot report sound it was
    // never given. Once idle, the value kept in last_heard stands, with -1 read as 0.
    std::int64_t Heard() const
    {
        if (!out || state == State::Idle) return last_heard > 0 ? last_heard : 0;
        return std::clamp<std::int64_t>(out->PlayedUs(), 0, WrittenUs());
    }

    void Halt()
    {
        pump.stop();
        if (out) out->Stop();
        state = State::Idle;
        pending.clear();
        pending_pos = 0;
    }

    void Fail(const std::string& why)
    {
        // Taken before Halt: once the state is Idle, Heard would only give back the old
        // last_heard.
        last_heard = Heard();
        Halt();
        broke = true;
        problem = why;
        if (on_problem) on_problem(why);
    }

    void Look()
    {
        if (looked || path.empty()) return;
        looked = true;
        std::string why;
        const AudioStream::OpenResult r = stream.Open(path, &why);
        has_audio = r != AudioStream::OpenResult::NoAudio;
        open_problem = r == AudioStream::OpenResult::Failed ? why : std::string();
    }

    bool Play(std::int64_t from_us, std::int64_t to_us)
    {
        Halt();
        Look();
        broke = false;
        problem.clear();
        last_heard = -1;
        if (!has_audio) return false;
        if (!open_problem.empty()) {
            problem = open_problem;
            return false;
        }
        const int rate = Format().sample_rate;
        const std::int64_t from = from_us * rate / 1000000;
        // At 44100 Hz, 500000 to 1500000 us gives from = 22050 and a range of 66150 - 22050 =
        // 44100 frames. An end before the start gives 0 frames, which Pump treats as read to the
        // end at once.
        range_frames = to_us < 0 ? -1 : std::max<std::int64_t>(0, to_us * rate / 1000000 - from);
        std::string why;
        if (!stream.Seek(from, &why)) {
            problem = why;
            return false;
        }
        if (!out) out = MakeAudioOutput();
        if (!out || !out->Start(Format(), &why)) {
            problem = why.empty() ? "no sound output could be opened" : why;
            if (out) out->Stop();
            return false;
        }
        read_frames = 0;
        read_done = false;
        written_frames = 0;
        state = State::Playing;
        last_heard = 0;
        heard_since.Start();
        // Fills the output before the first tick. A failure in here has already halted, so the
        // timer starts only if the state is still Playing.
        Pump();
        if (state == State::Playing) pump.start();
        return !broke;
    }

    void Pump()
    {
        if (state != State::Playing) return;
        std::string why;
        if (out->Broken(&why)) {
            Fail(why);
            return;
        }
        const int bpf = Format().BytesPerFrame();
        // Alternates reading and writing until the output has no room for a whole frame or the
        // range is used up. A partial write leaves the rest in pending for the next tick.
        for (;;) {
            if (pending_pos >= pending.size()) {
                if (read_done) break;
                std::int64_t want = 4096;
                if (range_frames >= 0) want = std::min(want, range_frames - read_frames);
                if (want <= 0) {
                    read_done = true;
                    break;
                }
                pending.resize(static_cast<std::size_t>(want * bpf));
                const std::int64_t n = stream.Read(reinterpret_cast<std::int16_t*>(pending.data()), want, &why);
                if (n < 0) {
                    Fail(why);
                    return;
                }
                if (n == 0) {
                    // The buffer was sized for the read that gave nothing; left so, Drained would
                    // take it for samples still to write.
                    pending.clear();
                    read_done = true;
                    break;
                }
                pending.resize(static_cast<std::size_t>(n * bpf));
                pending_pos = 0;
                read_frames += n;
            }
            const std::int64_t room = out->BytesFree();
            if (room < bpf) break;
            const std::int64_t left = static_cast<std::int64_t>(pending.size() - pending_pos);
            const std::int64_t w = out->Write(pending.data() + pending_pos, std::min(room, left));
            if (w <= 0) break;
            pending_pos += static_cast<std::size_t>(w);
            written_frames += w / bpf;
        }
        // Started once per play, when the last byte is written; restarting it each tick would keep
        // its time from ever running out.
        if (read_done && pending_pos >= pending.size() && !drain_clock.IsValid()) {
            drain_clock.Start();
            heard_at_drain = Heard();
        }
        const std::int64_t heard = Heard();
        if (heard != last_heard) {
            last_heard = heard;
            heard_since.Start();
        } else if (!Drained() && heard_since.ElapsedMs() > kStallMs) {
            Fail("the sound output does not play");
        }
    }

    bool Drained() const
    {
        if (!read_done || pending_pos < pending.size()) return false;
        // The last 2 ms are not waited for: with 1000000 us written, 998000 heard is enough.
        if (Heard() >= WrittenUs() - 2000) return true;
        // An output that never tells the last bit is done when that much time has gone by.
        return drain_clock.IsValid() && drain_clock.ElapsedMs() * 1000 > WrittenUs() - heard_at_drain + 300000;
    }
};

SoundTrack::SoundTrack() : d_(std::make_unique<Impl>()) {}
SoundTrack::~SoundTrack() { Close(); }

void SoundTrack::Open(const std::string& path)
{
    Close();
    d_->path = path;
}

void SoundTrack::Close()
{
    // Halt comes first, as it stops the timer and the output before the output and stream go away.
    // The problem callback is kept for the next file.
    d_->Halt();
    d_->out.reset();
    d_->stream.Close();
    d_->path.clear();
    d_->looked = false;
    d_->has_audio = false;
    d_->open_problem.clear();
    d_->problem.clear();
    d_->broke = false;
    d_->last_heard = -1;
}

bool SoundTrack::HasAudio() const
{
    d_->Look();
    return d_->has_audio;
}

std::int64_t SoundTrack::EndUs() const
{
    d_->Look();
    const int rate = d_->Format().sample_rate;
    return rate > 0 ? d_->stream.EndFrame() * 1000000 / rate : 0;
}

bool SoundTrack::Play(std::int64_t from_us, std::int64_t to_us)
{
    // Must come before Impl::Play, whose first Pump may already start this clock for a very short
    // range; one left valid from an earlier play would keep it from starting.
    d_->drain_clock.Invalidate();
    return d_->Play(from_us, to_us);
}

void SoundTrack::Pause()
{
    if (d_->state != Impl::State::Playing) return;
    d_->pump.stop();
    d_->out->Suspend();
    d_->state = Impl::State::Paused;
}

void SoundTrack::Resume()
{
    if (d_->state != Impl::State::Paused) return;
    d_->out->Resume();
    d_->state = Impl::State::Playing;
    // Both clocks ran on through the pause. Restarting them, with the heard amount taken anew,
    // keeps the paused time from counting as a stall or as sound played out.
    d_->heard_since.Start();
    if (d_->drain_clock.IsValid()) {
        d_->drain_clock.Start();
        d_->heard_at_drain = d_->Heard();
    }
    // Started ahead of Pump, so that a failure in there stops the timer again.
    d_->pump.start();
    d_->Pump();
}

void SoundTrack::Stop()
{
    d_->last_heard = d_->Heard();
    d_->Halt();
}

bool SoundTrack::Leading() const { return d_->state == Impl::State::Playing && !d_->broke && !d_->Drained(); }
std::int64_t SoundTrack::HeardUs() const { return d_->Heard(); }
// Also true before the first Play and after Stop, as the state is then Idle; a pause alone does
// not make it true.
bool SoundTrack::Done() const { return d_->broke || d_->state == Impl::State::Idle || d_->Drained(); }
const std::string& SoundTrack::Problem() const { return d_->problem; }
void SoundTrack::SetOnProblem(std::function<void(const std::string&)> f) { d_->on_problem = std::move(f); }

} // namespace mci
