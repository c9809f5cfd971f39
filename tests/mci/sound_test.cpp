// The player's sound: the audio stream read at its own times, what reaches the output for a
// play, the picture following the sound's clock, and plays that stay silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <fstream>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>

#include "mci/audio_stream.h"
#include "mci/mplayer.h"
#include "mci/sound_track.h"
#include "tests/mci/manual_clock.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/mci/test_audio_output.h"
#include "tests/support/avi_writer.h"
#include "vcl/forms.h"

namespace {

using mcitest::SinkScope;

bool Spin(const std::function<bool()>& pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

// Upward zero crossings per second of mono samples (the first channel of interleaved ones).
double ToneHz(const std::vector<std::int16_t>& s, int channels, int rate)
{
    int ups = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = static_cast<std::size_t>(channels); i < s.size(); i += static_cast<std::size_t>(channels)) {
        if (s[i - static_cast<std::size_t>(channels)] < 0 && s[i] >= 0) {
            if (ups == 0) first = i;
            last = i;
            ++ups;
        }
    }
    if (ups < 2) return 0;
    const double span = static_cast<double>(last - first) / channels / rate;
    return (ups - 1) / span;
}

// The writer's tone sample n (16-bit, half scale).
std::int16_t WriterTone(std::int64_t n, int rate, double hz)
{
    return static_cast<std::int16_t>(std::lround(32767 * 0.5 * std::sin(2 * M_PI * hz * static_cast<double>(n) / rate)));
}

avitest::AviOptions ToneClip(std::uint32_t frames, std::uint32_t fps, bool video = true)
{
    avitest::AviOptions o;
    o.width = 16;
    o.height = 16;
    o.frames = frames;
    o.rate = fps;
    o.video = video;
    o.audio = true;
    o.audio_sample_rate = 8000;
    o.audio_tone_hz = 1000;
    return o;
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mci::ResetSoundNotices();
        display_ = new TWinControl(nullptr);
        display_->SetBounds(0, 0, 100, 100);
        player_ = new TMediaPlayer(nullptr);
        player_->SetDisplay(display_);
        player_->SetOnNotify([this](TObject*) { ++notices_; });
        Application->SetOnException([this](TObject*, const std::exception& e) { messages_.push_back(e.what()); });
    }
    void TearDown() override
    {
        Application->SetOnException(nullptr);
        delete player_;
        delete display_;
    }
    std::string Write(const std::string& name, const avitest::AviOptions& o)
    {
        const std::string p = dir_.File(name);
        avitest::WriteAviFile(p, o);
        return p;
    }
    void OpenFrames(const std::string& path)
    {
        player_->SetFileName(path);
        player_->Open();
        player_->SetTimeFormat(tfFrames);
    }
    // Plays from .. to in real time and waits for its end.
    void PlayRange(int from, int to, int ms = 5000)
    {
        notices_ = 0;
        player_->SetStartPos(from);
        player_->SetEndPos(to);
        player_->Play();
        ASSERT_TRUE(Spin([&] { return player_->Mode() == mpStopped; }, ms));
        Spin([&] { return notices_ > 0; }, 500);
    }

    SinkScope sink_;
    mcitest::TempDir dir_;
    TWinControl* display_ = nullptr;
    TMediaPlayer* player_ = nullptr;
    int notices_ = 0;
    std::vector<std::string> messages_;
};

TEST(AudioStreamTest, LateStartAndLeadingChunksKeepEachSampleAtItsTime)
{
    mcitest::TempDir dir;
    struct Case {
        std::uint32_t start, lead;
    };
    for (const Case c : {Case{0, 0}, Case{1000, 0}, Case{0, 4}, Case{440, 3}}) {
        avitest::AviOptions o = ToneClip(20, 25);
        o.audio_start = c.start;
        o.audio_lead_chunks = c.lead;
        const std::string path = dir.File("tone.avi");
        avitest::WriteAviFile(path, o);
        mci::AudioStream s;
        std::string why;
        ASSERT_EQ(s.Open(path, &why), mci::AudioStream::OpenResult::Ok) << why;
        EXPECT_EQ(s.Format().sample_rate, 8000);
        EXPECT_EQ(s.Format().channels, 1);
        // From a few positions, also inside chunks and before the sound's start.
        for (const std::int64_t at : {std::int64_t{0}, std::int64_t{333}, std::int64_t{2400}, std::int64_t{1001}}) {
            ASSERT_TRUE(s.Seek(at, &why)) << why;
            std::vector<std::int16_t> got(1200);
            const std::int64_t n = s.Read(got.data(), 1200, &why);
            ASSERT_EQ(n, 1200) << "start " << c.start << " lead " << c.lead << " at " << at;
            for (std::int64_t i = 0; i < n; ++i) {
                const std::int64_t t = at + i - c.start;   // the stream's own sample
                const std::int16_t want = t < 0 ? 0 : WriterTone(t, 8000, 1000);
                ASSERT_EQ(got[static_cast<std::size_t>(i)], want)
                    << "start " << c.start << " lead " << c.lead << " at " << at << " sample " << i;
            }
        }
        // The stream ends where its samples do.
        ASSERT_TRUE(s.Seek(0, &why));
        std::int64_t total = 0;
        std::vector<std::int16_t> buf(4096);
        for (std::int64_t n; (n = s.Read(buf.data(), 4096, &why)) > 0;) total += n;
        EXPECT_EQ(total, 20 * 320 + c.start);
    }
}

// PCM of either width and one or two channels comes out as 16-bit samples of the same tone.
TEST(AudioStreamTest, PcmWidthsAndChannels)
{
    mcitest::TempDir dir;
    struct Case {
        std::uint16_t bits, channels;
        std::uint32_t rate;
    };
    for (const Case c : {Case{8, 1, 8000}, Case{8, 2, 11025}, Case{16, 2, 22050}, Case{16, 1, 44100}}) {
        avitest::AviOptions o = ToneClip(10, 25);
        o.audio_bits = c.bits;
        o.audio_channels = c.channels;
        o.audio_sample_rate = c.rate;
        const std::string path = dir.File("pcm.avi");
        avitest::WriteAviFile(path, o);
        mci::AudioStream s;
        std::string why;
        ASSERT_EQ(s.Open(path, &why), mci::AudioStream::OpenResult::Ok) << why;
        ASSERT_EQ(s.Format().sample_rate, static_cast<int>(c.rate));
        ASSERT_EQ(s.Format().channels, c.channels);
        ASSERT_TRUE(s.Seek(0, &why));
        std::vector<std::int16_t> all, buf(2 * 4096);
        for (std::int64_t n; (n = s.Read(buf.data(), 4096, &why)) > 0;)
            all.insert(all.end(), buf.begin(), buf.begin() + n * c.channels);
        EXPECT_EQ(all.size(), static_cast<std::size_t>(c.rate) * 10 / 25 * c.channels) << c.bits << " bits";
        EXPECT_NEAR(ToneHz(all, c.channels, static_cast<int>(c.rate)), 1000.0, 10.0) << c.bits << " bits";
        // Half of full scale in either width.
        const auto peak = *std::max_element(all.begin(), all.end());
        EXPECT_NEAR(peak, 16383, c.bits == 8 ? 300 : 2) << c.bits << " bits";
        if (c.channels == 2) {
            for (std::size_t i = 0; i + 1 < all.size(); i += 2) ASSERT_EQ(all[i], all[i + 1]);
        }
    }
}

TEST(AudioStreamTest, NoAudioAndUndecodableAudioAreTold)
{
    mcitest::TempDir dir;
    avitest::AviOptions plain = ToneClip(5, 25);
    plain.audio = false;
    const std::string silent = dir.File("silent.avi");
    avitest::WriteAviFile(silent, plain);
    mci::AudioStream s;
    std::string why;
    EXPECT_EQ(s.Open(silent, &why), mci::AudioStream::OpenResult::NoAudio);
    EXPECT_FALSE(s.IsOpen());

    avitest::AviImage img = avitest::BuildAvi(ToneClip(5, 25));
    const avitest::AviChunk* strf = img.Find("strf", 1);
    ASSERT_NE(strf, nullptr);
    img.bytes[strf->offset + 8] = 0x34;   // a format tag no decoder knows
    img.bytes[strf->offset + 9] = 0x12;
    const std::string odd = dir.File("odd.avi");
    avitest::WriteBytes(odd, img.bytes);
    EXPECT_EQ(s.Open(odd, &why), mci::AudioStream::OpenResult::Failed);
    EXPECT_NE(why.find("cannot decode"), std::string::npos) << why;
}

// A play of k frames hands the output k frames' worth of the tone (within one block of the
// codec), from PCM written by the test writer and ADPCM written by libavformat.
TEST_F(SoundTest, PlayWritesTheRangesToneInPcmAndAdpcm)
{
    struct Case {
        std::string encoder;
        int block;   // samples per block of the codec
    };
    const std::vector<Case> cases = {{"writer", 1}, {"pcm_s16le", 1024}, {"adpcm_ms", 2036}, {"adpcm_ima_wav", 2041}};
    for (const Case& c : cases) {
        std::string path = dir_.File(c.encoder + ".avi");
        if (c.encoder == "writer") {
            path = Write("writer.avi", ToneClip(40, 25));
        } else {
            if (!mcitest::HasEncoder(c.encoder)) {
                ADD_FAILURE() << "libavcodec lacks " << c.encoder;
                continue;
            }
            mcitest::ToneOptions t;
            t.audio_encoder = c.encoder;
            t.frames = 40;
            ASSERT_EQ(mcitest::EncodeToneAvi(path, t), "");
        }
        OpenFrames(path);
        sink_.state->samples.clear();
        const int from = 7, to = 21, k = to - from + 1;
        PlayRange(from, to);
        EXPECT_EQ(sink_.state->format.sample_rate, 8000) << c.encoder;
        EXPECT_EQ(sink_.state->format.channels, 1) << c.encoder;
        const auto count = static_cast<std::int64_t>(sink_.state->samples.size());
        EXPECT_NEAR(count, k * 320, c.block) << c.encoder;
        EXPECT_NEAR(ToneHz(sink_.state->samples, 1, 8000), 1000.0, 10.0) << c.encoder;
        EXPECT_EQ(player_->Position(), to) << c.encoder;
        EXPECT_EQ(sink_.state->running, false) << c.encoder;
        EXPECT_TRUE(messages_.empty()) << c.encoder;
        player_->Close();
    }
}

// The picture follows the output's clock, whether it runs 1 % fast or slow against the player's
// own: the frame on display is the one whose time the sound has reached, never a later one, and
// the play lasts as long as the sound takes at the output's speed. A picture paced by the
// player's clock would be up to five frames off by the end. Both clocks stand while the test
// looks, and move on in steps of 40 ms.
TEST_F(SoundTest, PictureFollowsAnOutputThatRunsFastOrSlow)
{
    const int frames = 500;   // five seconds at 100 frames a second
    const std::string path = Write("fast.avi", ToneClip(frames, 100));
    for (const double rate : {1.01, 0.99}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        mcitest::ManualClock clock;
        OpenFrames(path);
        sink_.state->rate = rate;
        player_->SetStartPos(0);
        player_->SetEndPos(frames - 1);
        player_->Play();
        const mcitest::SinkState& sink = *sink_.state;
        std::int64_t t = 0;   // on the player's clock since Play
        for (; t < 10000 && player_->Mode() == mpPlaying; t += 40, clock.AdvanceMs(40)) {
            SCOPED_TRACE("at " + std::to_string(t) + " ms");
            // The sound's time and the frame due at it; the output is kept fed, so its clock
            // runs as set and is not held back by samples yet to come.
            auto due = [&] { return std::min(frames - 1, static_cast<int>(sink.PlayedUs() / 10000)); };
            auto fed = [&] {
                return sink.WrittenUs() >= std::min<std::int64_t>(static_cast<std::int64_t>(sink.RunningUs()) + 50000,
                                                                  std::int64_t{frames} * 10000);
            };
            int shown = -1;
            bool ahead = false;
            const bool came = mcitest::Settle([&] {
                shown = static_cast<int>(player_->Position());
                ahead = ahead || (sink.running && shown > due());
                return player_->Mode() != mpPlaying || (fed() && shown == due());
            });
            ASSERT_FALSE(ahead) << "a frame came before the sound reached it";
            ASSERT_TRUE(came) << "showing " << shown << " while the sound is at frame " << due();
        }
        // It ended once the sound had played its last sample, on the output's time.
        EXPECT_EQ(player_->Mode(), mpStopped);
        EXPECT_EQ(player_->Position(), frames - 1);
        EXPECT_GE(t, static_cast<std::int64_t>(4998 / rate));
        EXPECT_LE(t, static_cast<std::int64_t>(4998 / rate) + 80);
        player_->Close();
    }
}

TEST_F(SoundTest, AnOutputThatStandsStillHoldsThePicture)
{
    OpenFrames(Write("hold.avi", ToneClip(50, 25)));
    sink_.state->manual_us = 0;
    player_->SetStartPos(0);
    player_->SetEndPos(49);
    player_->Play();
    Spin([] { return false; }, 300);
    EXPECT_EQ(player_->Position(), 0);
    sink_.state->manual_us = 400000;   // ten frames heard
    ASSERT_TRUE(Spin([&] { return player_->Position() == 10; }, 500));
    sink_.state->manual_us = 1200000;  // a jump skips the frames in between
    ASSERT_TRUE(Spin([&] { return player_->Position() == 30; }, 500));
    player_->Stop();
}

// Pause, Stop, Step, Back, Next, Prev and a seek silence the output at once; nothing more is
// written until the next play. Play after Pause goes on with both.
TEST_F(SoundTest, EveryInterruptionStopsTheSoundsInput)
{
    const std::string path = Write("long.avi", ToneClip(100, 25));
    const std::vector<std::pair<std::string, std::function<void(TMediaPlayer*)>>> actions = {
        {"Pause", [](TMediaPlayer* p) { p->Pause(); }},   {"Stop", [](TMediaPlayer* p) { p->Stop(); }},
        {"Step", [](TMediaPlayer* p) { p->Step(); }},     {"Back", [](TMediaPlayer* p) { p->Back(); }},
        {"Next", [](TMediaPlayer* p) { p->Next(); }},     {"Prev", [](TMediaPlayer* p) { p->Previous(); }},
        {"Seek", [](TMediaPlayer* p) { p->SetPosition(50); }},
    };
    for (const auto& [name, act] : actions) {
        OpenFrames(path);
        player_->SetStartPos(0);
        player_->SetEndPos(99);
        player_->Play();
        ASSERT_TRUE(Spin([&] { return player_->Position() >= 5; }, 3000)) << name;
        act(player_);
        const bool silenced = !sink_.state->running || sink_.state->suspended;
        EXPECT_TRUE(silenced) << name;
        const std::size_t written = sink_.state->samples.size();
        Spin([] { return false; }, 200);
        EXPECT_EQ(sink_.state->samples.size(), written) << name;
        if (name == "Pause") {
            const std::int64_t at = player_->Position();
            EXPECT_EQ(player_->Mode(), mpPaused);
            player_->Pause();   // goes on
            EXPECT_FALSE(sink_.state->suspended);
            ASSERT_TRUE(Spin([&] { return sink_.state->samples.size() > written; }, 1000));
            ASSERT_TRUE(Spin([&] { return player_->Position() > at + 2; }, 1000));
            EXPECT_EQ(sink_.state->starts, 1);   // the same run goes on
        }
        player_->Close();
        sink_.state->samples.clear();
        sink_.state->starts = 0;
    }
}

TEST_F(SoundTest, PlaysFromNToNAndWaitingPlaysAreSilent)
{
    OpenFrames(Write("single.avi", ToneClip(20, 25)));
    PlayRange(5, 5);
    EXPECT_EQ(player_->Position(), 5);
    player_->SetWait(true);
    player_->SetStartPos(2);
    player_->SetEndPos(6);
    player_->Play();
    EXPECT_EQ(player_->Position(), 6);
    Spin([] { return false; }, 100);
    EXPECT_EQ(sink_.state->starts, 0);
    EXPECT_TRUE(sink_.state->samples.empty());
}

// Without a sound device the picture plays as before and nothing is raised; the first case of
// the run gets one message naming the file and the reason, later ones none.
TEST_F(SoundTest, WithoutADeviceThePicturePlaysAndOneMessageSaysWhy)
{
    sink_.state->fail = true;
    const std::string first = Write("first.avi", ToneClip(10, 25));
    const std::string second = Write("second.avi", ToneClip(10, 25));
    OpenFrames(first);
    EXPECT_NO_THROW(PlayRange(0, 9));
    EXPECT_EQ(player_->Position(), 9);
    EXPECT_EQ(player_->Error(), mciErrNone);
    Spin([] { return false; }, 50);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "The sound of \"first.avi\" cannot be played: no sound device is there.");
    EXPECT_NO_THROW(PlayRange(0, 9));
    OpenFrames(second);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(PlayRange(0, 9));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(player_->Position(), 9);
    Spin([] { return false; }, 50);
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(said, "framorix: The sound of \"second.avi\" cannot be played: no sound device is there.\n");
}

// The same with the real output and no sound server to reach.
TEST_F(SoundTest, WithoutASoundServerThePicturePlaysSilently)
{
    setenv("PULSE_SERVER", (dir_.Path() + "/no-server").c_str(), 1);
    mci::SetAudioOutputFactory(nullptr);
    OpenFrames(Write("alone.avi", ToneClip(10, 25)));
    EXPECT_NO_THROW(PlayRange(0, 9));
    EXPECT_EQ(player_->Position(), 9);
    EXPECT_EQ(player_->Error(), mciErrNone);
    Spin([&] { return !messages_.empty(); }, 200);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind("The sound of \"alone.avi\" cannot be played: ", 0), 0u) << messages_[0];
    unsetenv("PULSE_SERVER");
}

TEST_F(SoundTest, UndecodableSoundLeavesThePictureAndAFileWithoutSoundSaysNothing)
{
    avitest::AviImage img = avitest::BuildAvi(ToneClip(10, 25));
    const avitest::AviChunk* strf = img.Find("strf", 1);
    ASSERT_NE(strf, nullptr);
    img.bytes[strf->offset + 8] = 0x34;
    img.bytes[strf->offset + 9] = 0x12;
    const std::string odd = dir_.File("odd.avi");
    avitest::WriteBytes(odd, img.bytes);
    OpenFrames(odd);
    PlayRange(0, 9);
    EXPECT_EQ(player_->Position(), 9);
    Spin([] { return false; }, 50);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("\"odd.avi\""), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find("cannot decode"), std::string::npos) << messages_[0];

    mci::ResetSoundNotices();
    messages_.clear();
    avitest::AviOptions plain = ToneClip(10, 25);
    plain.audio = false;
    OpenFrames(Write("plain.avi", plain));
    PlayRange(0, 9);
    Spin([] { return false; }, 50);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(sink_.state->starts, 0);
}

// Sound whose packets do not decode breaks off with one message; the picture plays to its end
// and a capture of every frame still gets them all.
TEST_F(SoundTest, DamagedSoundNeverStopsThePictureOrACapture)
{
    mcitest::ToneOptions t;
    t.audio_encoder = "adpcm_ms";   // a block whose predictor is out of range does not decode
    t.frames = 30;
    const std::string path = dir_.File("broken.avi");
    ASSERT_EQ(mcitest::EncodeToneAvi(path, t), "");
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int spoilt = 0;
    // Only the chunks in the movi list, not their entries in the index after it.
    std::size_t index = bytes.size();
    for (std::size_t i = 0; i + 4 < bytes.size(); ++i)
        if (std::memcmp(&bytes[i], "idx1", 4) == 0) index = i;
    for (std::size_t i = 0; i + 8 < index; ++i) {
        if (std::memcmp(&bytes[i], "01wb", 4) != 0) continue;
        const std::uint32_t size = avitest::GetLE32(bytes, i + 4);
        if (size == 0 || i + 8 + size > bytes.size()) continue;
        for (std::uint32_t k = 0; k < size; ++k) bytes[i + 8 + k] = static_cast<std::uint8_t>(0xA5 ^ (k * 7));
        ++spoilt;
        i += 8 + size - 1;
    }
    ASSERT_GE(spoilt, 4);
    avitest::WriteBytes(path, bytes);

    OpenFrames(path);
    EXPECT_NO_THROW(PlayRange(0, 29));
    EXPECT_EQ(player_->Position(), 29);
    Spin([&] { return !messages_.empty(); }, 200);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "The sound of \"broken.avi\" cannot be played: its sound is damaged.");
    EXPECT_FALSE(sink_.state->running);

    player_->SetWait(true);
    for (int f = 0; f < 30; ++f) {
        player_->SetStartPos(f);
        player_->SetEndPos(f);
        player_->Play();
        ASSERT_EQ(player_->Position(), f);
        EXPECT_EQ(mcitest::NearestFrame(player_->DisplayedPicture(), 30), f);
    }
}

// Files damaged anywhere: the reader opens or refuses them, and reading ends; it never hands
// out more than asked for.
TEST(AudioStreamTest, DamagedFilesAreReadToAnEndOrRefused)
{
    mcitest::TempDir dir;
    std::vector<std::vector<std::uint8_t>> originals;
    originals.push_back(avitest::BuildAvi(ToneClip(12, 25)).bytes);
    mcitest::ToneOptions t;
    t.audio_encoder = "adpcm_ima_wav";
    t.frames = 12;
    const std::string adpcm = dir.File("adpcm.avi");
    ASSERT_EQ(mcitest::EncodeToneAvi(adpcm, t), "");
    std::ifstream in(adpcm, std::ios::binary);
    originals.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int opened = 0;
    for (const auto& original : originals) {
        for (int v = 0; v < 60; ++v) {
            std::vector<std::uint8_t> bytes = original;
            const int changes = 1 + static_cast<int>(next() % 24);
            for (int k = 0; k < changes; ++k) bytes[next() % bytes.size()] = static_cast<std::uint8_t>(next());
            if (v % 5 == 0) bytes.resize(next() % bytes.size());
            const std::string path = dir.File("damaged.avi");
            avitest::WriteBytes(path, bytes);
            mci::AudioStream s;
            std::string why;
            if (s.Open(path, &why) != mci::AudioStream::OpenResult::Ok) continue;
            ++opened;
            std::vector<std::int16_t> buf(2 * 4096);
            for (const std::int64_t at : {std::int64_t{0}, std::int64_t{1500}}) {
                if (!s.Seek(at, &why)) continue;
                int reads = 0;
                std::int64_t n = 0;
                while ((n = s.Read(buf.data(), 4096, &why)) > 0 && ++reads < 1000) ASSERT_LE(n, 4096);
                EXPECT_LT(reads, 1000) << "variant " << v;
                EXPECT_GE(n, -1);
            }
        }
    }
    EXPECT_GT(opened, 20);
}

// Sound without picture opens, has no frames to show and plays its sound to the end.
TEST_F(SoundTest, SoundWithoutPictureOpensAndPlays)
{
    OpenFrames(Write("voice.avi", ToneClip(20, 25, false)));
    EXPECT_TRUE(player_->IsOpen());
    EXPECT_EQ(player_->Length(), 0);
    EXPECT_EQ(player_->VideoSurface(), nullptr);
    // The opening play of frame 0 makes no sound.
    PlayRange(0, 0);
    EXPECT_EQ(sink_.state->starts, 0);
    notices_ = 0;
    player_->Play();
    EXPECT_EQ(player_->Mode(), mpPlaying);
    ASSERT_TRUE(Spin([&] { return player_->Mode() == mpStopped; }, 3000));
    EXPECT_EQ(static_cast<std::int64_t>(sink_.state->samples.size()), 20 * 320);
    EXPECT_NEAR(ToneHz(sink_.state->samples, 1, 8000), 1000.0, 10.0);
    ASSERT_TRUE(Spin([&] { return notices_ > 0; }, 500));
    EXPECT_EQ(player_->NotifyValue(), nvSuccessful);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SoundTest, CorpusSoundWithoutPicturePlaysItsSamples)
{
    const std::string path = std::string(FRAMORIX_CORPUS_DIR) + "/audio_only_pcm_s16le.avi";
    if (std::string(FRAMORIX_CORPUS_DIR).empty() || !std::ifstream(path)) GTEST_SKIP() << "corpus not found: " << path;
    OpenFrames(path);
    player_->Play();
    ASSERT_TRUE(Spin([&] { return player_->Mode() == mpStopped; }, 3000));
    EXPECT_EQ(sink_.state->format.sample_rate, 44100);
    EXPECT_EQ(sink_.state->samples.size(), 4410u);   // the stream header's length
}

} // namespace
