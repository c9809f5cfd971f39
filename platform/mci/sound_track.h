// The sound of the open file while the player plays: reads the file's first audio stream,
// feeds an audio output and tells how much of the played range has been heard, which is the
// clock the picture follows while the sound runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mci {

class SoundTrack {
public:
    SoundTrack();
    ~SoundTrack();
    SoundTrack(const SoundTrack&) = delete;
    SoundTrack& operator=(const SoundTrack&) = delete;

    // Takes the file whose first audio stream plays, with a reader of its own opened when the
    // sound is first asked about. A stream that cannot be decoded still counts as sound
    // (HasAudio), only Play then fails with the reason.
    void Open(const std::string& path);
    void Close();
    bool HasAudio() const;
    // The end of the sound in microseconds as far as its header tells (0 when unknown).
    std::int64_t EndUs() const;

    // Plays the sound from from_us up to to_us (< 0: to its end), in the file's time. False,
    // with Problem() set, when no sound can be played.
    bool Play(std::int64_t from_us, std::int64_t to_us);
    void Pause();
    void Resume();
    // Silences at once and forgets the rest of the range.
    void Stop();

    // The sound is running and its clock leads the picture.
    bool Leading() const;
    // Microseconds of the range heard since Play (frozen while paused).
    std::int64_t HeardUs() const;
    // The whole range has been heard (or the sound broke off).
    bool Done() const;
    // Why the sound cannot be played; empty while it can.
    const std::string& Problem() const;
    // Called when the sound breaks off during a play (from the event loop).
    void SetOnProblem(std::function<void(const std::string& reason)> f);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The first failure in a run is told in a message, later ones on stderr: true the first time.
bool TakeFirstSoundNotice();
// For tests: the next failure counts as the first again.
void ResetSoundNotices();

} // namespace mci
