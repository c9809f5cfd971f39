#include "a_batch/batch_info.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "a_batch/frame_selection.h"
#include "a_vfw/a_vfw.h"
#include "main_window/main_window.h"
#include "main_window/open_messages.h"
#include "mci/mplayer.h"
#include "vcl/sysutils.h"

namespace {

std::string JsonNumber(double v)
{
    if (!std::isfinite(v))
        return "null";
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

std::string JsonNumber(std::int64_t v) { return std::to_string(v); }

std::string JsonText(const std::string& v) { return v.empty() ? "null" : JsonString(v); }

// The numbers the lines are made of, before the locale writes them.
struct Facts {
    std::string container, video_codec, audio_codec;
    std::int64_t max_bytes = 0;
    std::int64_t frames = -1;
    std::uint32_t rate = 0, scale = 0;
    double seconds = -1;
    std::int64_t streams = 0, width = 0, height = 0;
};

std::string FactsJson(const std::string& path, const Facts& f)
{
    std::string rate = "null", fps = "null";
    if (f.rate != 0 && f.scale != 0) {
        const std::uint32_t g = std::gcd(f.rate, f.scale);
        rate = JsonString(std::to_string(f.rate / g) + "/" + std::to_string(f.scale / g));
        fps = JsonNumber(static_cast<double>(f.rate) / static_cast<double>(f.scale));
    }
    return "{\"file\":" + JsonString(path) + ",\"container\":" + JsonText(f.container) +
           ",\"max_bytes_per_second\":" + JsonNumber(f.max_bytes) +
           ",\"frames\":" + (f.frames >= 0 ? JsonNumber(f.frames) : "null") + ",\"frame_rate\":" + rate +
           ",\"frames_per_second\":" + fps + ",\"seconds\":" + (f.seconds >= 0 ? JsonNumber(f.seconds) : "null") +
           ",\"streams\":" + JsonNumber(f.streams) + ",\"width\":" + JsonNumber(f.width) +
           ",\"height\":" + JsonNumber(f.height) + ",\"video_codec\":" + JsonText(f.video_codec) +
           ",\"audio_codec\":" + JsonText(f.audio_codec) + "}";
}

} // namespace

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

TBatchFacts ReadBatchFacts(const std::string& path, const std::atomic<bool>& stop)
{
    TBatchFacts out;
    const TVideoFacts facts = ReadVideoFacts(path);
    if (facts.result != AVIERR_OK) {
        out.failure = OpenFailureReason(facts.result, path);
        return out;
    }
    out.lines = FactsLines(facts, path);
    Facts f;
    mci::MediaNames names;
    if (mci::ReadMediaNames(path, &names) == mci::FactsError::None) {
        f.container = names.container;
        f.video_codec = names.video_codec;
        f.audio_codec = names.audio_codec;
    }
    if (facts.reader == TFactsReader::Avi) {
        const AVIFILEINFO& a = facts.avi;
        f.container = "avi";
        f.max_bytes = a.dwMaxBytesPerSec;
        f.frames = a.dwLength;
        f.rate = a.dwRate;
        f.scale = a.dwScale;
        if (a.dwRate != 0 && a.dwScale != 0)
            f.seconds = static_cast<double>(a.dwScale) / static_cast<double>(a.dwRate) * static_cast<double>(a.dwLength);
        f.streams = a.dwStreams;
        f.width = a.dwWidth;
        f.height = a.dwHeight;
    } else {
        const VIDEOFILEINFO& v = facts.video;
        f.max_bytes = v.dwMaxBytesPerSec;
        f.frames = v.bCounting ? -1 : v.dwLength;
        f.rate = v.dwRate;
        f.scale = v.dwScale;
        f.seconds = v.dSeconds;
        f.streams = v.dwStreams;
        f.width = v.dwWidth;
        f.height = v.dwHeight;
        if (v.bCounting) {
            // The count is the device's walk of the file, as the window waits for it.
            TFrameGrabber video;
            video.SetDecoderThreads(1);
            TCountTexts texts{"unknown", "unknown", ""};
            try {
                video.Open(path);
                if (AwaitLength(video, [&stop] { return stop.load(); })) {
                    const std::int64_t ms = video.DurationMs();
                    const std::int64_t rate_bytes = CountedRateBytes(facts, path);
                    texts = FinalCountTexts(video.Length(), ms, rate_bytes);
                    f.frames = video.Length();
                    f.seconds = ms >= 0 ? static_cast<double>(ms) / 1000.0 : -1;
                    const std::int64_t rate = CountedRate(rate_bytes, ms);
                    if (rate >= 0)
                        f.max_bytes = rate;
                }
            } catch (const std::exception& e) {
                out.failure = SentenceTail(e.what());
            }
            out.lines = WithCountTexts(out.lines, texts);
        }
    }
    out.json = FactsJson(path, f);
    return out;
}
