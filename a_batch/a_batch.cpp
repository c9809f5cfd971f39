#include "a_batch/a_batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <sched.h>
#include <unistd.h>

#include "a_batch/batch_info.h"
#include "a_batch/frame_selection.h"
#include "a_export/contact_sheet.h"
#include "a_export/frame_files.h"
#include "a_vfw/a_vfw.h"
#include "main_window/main_window.h"
#include "main_window/open_messages.h"
#include "mci/mplayer.h"
#include "project/help_text.h"
#include "vcl/application.h"
#include "vcl/graphics.h"
#include "vcl/sysutils.h"

namespace fs = std::filesystem;

namespace {

// The deflate level of the frames' PNG files: the fastest, and its files still no larger than
// FFmpeg's (bench/README.md, "Frames from the command line").
constexpr int kPngLevel = 2;
// Pictures waiting to be written: at most two a writer, and never more bytes than this (one
// picture always fits).
constexpr std::int64_t kQueueBytes = 256LL * 1024 * 1024;
constexpr auto kPoll = std::chrono::milliseconds(50);
const char* const kNoFrame = "it holds no frame that can be shown";

std::atomic<bool> g_stop{false};
volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnStopSignal(int s)
{
    g_signal = s;
    g_stop.store(true);
}

bool Stopped() { return g_stop.load(); }

int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string Clock(double seconds)
{
    const auto s = static_cast<long long>(seconds < 0 ? 0 : seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

// The failures, one line a file, and on a terminal the progress line that updates in place.
class TReport {
public:
    TReport(std::ostream& err, bool line, std::size_t files) : err_(err), line_(line), files_(files) {}

    void Fail(const std::string& path, const std::string& reason)
    {
        std::lock_guard<std::mutex> lock(m_);
        failed_ = true;
        Clear();
        err_ << "framorix: " << path << ": " << reason << "\n";
        err_.flush();
        drawn_ = false;
    }
    void FileDone() { ++done_; }
    void Written() { ++written_; }
    // A file's selection is known: it will write this many pictures.
    void Expect(std::size_t pictures)
    {
        std::lock_guard<std::mutex> lock(m_);
        expected_ += pictures;
        ++known_;
    }
    bool Failed() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return failed_;
    }
    void Tick()
    {
        std::lock_guard<std::mutex> lock(m_);
        Draw();
    }
    void End()
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!line_)
            return;
        Draw();
        err_ << "\n";
        err_.flush();
    }

private:
    void Clear()
    {
        if (line_ && drawn_)
            err_ << "\r\033[K";
    }
    void Draw()
    {
        if (!line_)
            return;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const std::size_t done = done_.load();
        const std::size_t written = written_.load();
        // Pictures still to come, reckoned from the files whose selection is known.
        double part = files_ > 0 ? static_cast<double>(done) / static_cast<double>(files_) : 1.0;
        if (known_ > 0 && expected_ > 0) {
            const double all = static_cast<double>(expected_) * static_cast<double>(files_) / static_cast<double>(known_);
            part = std::max(part, std::min(1.0, static_cast<double>(written) / all));
        }
        const std::string left = part > 0 ? Clock(elapsed * (1 - part) / part) : "--:--";
        err_ << "\r" << done << "/" << files_ << " files, " << written << " frames written, " << Clock(elapsed)
             << " elapsed, " << left << " left\033[K";
        err_.flush();
        drawn_ = true;
    }

    std::ostream& err_;
    const bool line_;
    const std::size_t files_;
    mutable std::mutex m_;
    bool failed_ = false;
    bool drawn_ = false;
    std::atomic<std::size_t> done_{0};
    std::atomic<std::size_t> written_{0};
    std::size_t expected_ = 0;
    std::size_t known_ = 0;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Threads that take files one after another, and the progress line meanwhile.
void RunThreads(int count, const std::function<void()>& body, TReport* report, const std::function<void()>& last = {})
{
    std::atomic<int> running{count};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&] {
            body();
            if (--running == 0 && last)
                last();
        });
    int ticks = 0;
    while (running.load() > 0) {
        std::this_thread::sleep_for(kPoll);
        if (report != nullptr && ++ticks % 5 == 0)
            report->Tick();
    }
    for (std::thread& t : threads)
        t.join();
}

// A file opened for its frames, its count final.
struct TOpened {
    TVideoFacts facts;
    std::string failure;   // "" once open
    bool indexed = false;  // the count was whole at once: frames far in are reached by seeking
};

// The device alone, for a file whose facts were read; "" or why it does not open.
std::string OpenDevice(const std::string& path, TFrameGrabber& video, int threads, bool* indexed)
{
    video.SetDecoderThreads(threads);
    try {
        video.Open(path);
    } catch (const std::exception& e) {
        return SentenceTail(e.what());
    }
    if (indexed != nullptr)
        *indexed = video.LengthFinal();
    return AwaitLength(video, Stopped) ? std::string() : "stopped";
}

TOpened OpenVideo(const std::string& path, TFrameGrabber& video, int threads)
{
    TOpened o;
    o.facts = ReadVideoFacts(path);
    if (o.facts.result != AVIERR_OK) {
        o.failure = OpenFailureReason(o.facts.result, path);
        return o;
    }
    o.failure = OpenDevice(path, video, threads, &o.indexed);
    return o;
}

std::string OutPath(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Why a file may not write these names: "" when none exists yet (or --force).
std::string ExistingOutputs(const std::vector<std::string>& names, const TBatchOptions& o)
{
    if (o.force)
        return {};
    std::vector<std::string> found;
    for (const std::string& name : names)
        if (Exists(OutPath(o.out, name)))
            found.push_back(name);
    if (found.empty())
        return {};
    if (found.size() == 1)
        return Quoted(found[0]) + " already exists in " + Quoted(o.out) + "; --force replaces it";
    return Quoted(found[0]) + " and " + IntToStr(static_cast<std::int64_t>(found.size() - 1)) +
           " other outputs already exist in " + Quoted(o.out) + "; --force replaces them";
}

std::string LeftOutText(const std::vector<std::int32_t>& frames)
{
    return (frames.size() == 1 ? "frame " : "frames ") + FrameNumberList(frames) +
           (frames.size() == 1 ? " could not be decoded and was left out" : " could not be decoded and were left out");
}

// ---- Frames -------------------------------------------------------------------------------

struct TFileRun {
    std::string path;
    // Set by the reader that opens the file, before any part of it is read.
    bool indexed = false;
    std::int64_t count = 0;
    std::vector<std::int32_t> frames;
    std::vector<std::string> names;
    std::mutex m;
    int parts_left = 1;       // parts still being read
    int pending = 0;          // pictures queued and not yet written
    bool read_done = false;
    bool write_failed = false;
    std::string failure;
    std::vector<std::int32_t> left_out;
};

struct TPictureJob {
    std::unique_ptr<TBitmap> picture;
    std::string path;
    TFileRun* run = nullptr;
};

class TPictureQueue {
public:
    explicit TPictureQueue(std::size_t items) : items_(std::max<std::size_t>(1, items)) {}

    // Waits while full; false once stopped.
    bool Push(TPictureJob job)
    {
        const std::int64_t bytes = SizeOf(job);
        std::unique_lock<std::mutex> lock(m_);
        while (!Stopped() && !jobs_.empty() && (jobs_.size() >= items_ || bytes_ + bytes > kQueueBytes))
            not_full_.wait_for(lock, kPoll);
        if (Stopped())
            return false;
        bytes_ += bytes;
        jobs_.push_back(std::move(job));
        not_empty_.notify_one();
        return true;
    }
    // Waits for a picture; false once closed and empty, or stopped.
    bool Pop(TPictureJob& job)
    {
        std::unique_lock<std::mutex> lock(m_);
        while (!Stopped() && jobs_.empty() && !closed_)
            not_empty_.wait_for(lock, kPoll);
        if (Stopped() || jobs_.empty())
            return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        bytes_ -= SizeOf(job);
        not_full_.notify_one();
        return true;
    }
    void Close()
    {
        std::lock_guard<std::mutex> lock(m_);
        closed_ = true;
        not_empty_.notify_all();
    }

private:
    static std::int64_t SizeOf(const TPictureJob& job)
    {
        return job.picture ? static_cast<std::int64_t>(job.picture->Width()) * job.picture->Height() * 3 : 0;
    }

    const std::size_t items_;
    std::mutex m_;
    std::condition_variable not_full_, not_empty_;
    std::deque<TPictureJob> jobs_;
    std::int64_t bytes_ = 0;
    bool closed_ = false;
};

// Files with an index (their count known at once) are read in parts of at least this many
// frames, each part by a device of its own, so the last files do not leave cores idle: a part
// starts at the key frame before it, which costs little beside this many frames.
constexpr std::int32_t kPartFrames = 250;

class TFramesRun {
public:
    TFramesRun(const TBatchOptions& o, TReport& report, int jobs)
        : o_(o), report_(report), jobs_(jobs), queue_(static_cast<std::size_t>(2 * jobs))
    {
        for (const std::string& f : o.files) {
            runs_.push_back(std::make_unique<TFileRun>());
            runs_.back()->path = f;
        }
    }

    void Run()
    {
        const int readers = std::min<int>(jobs_, static_cast<int>(runs_.size()));
        std::thread writers([this] { RunThreads(jobs_, [this] { Write(); }, nullptr); });
        RunThreads(readers, [this] { Read(); }, &report_, [this] { queue_.Close(); });
        writers.join();
    }

private:
    // Frames [from, to) of a file's selection.
    struct TPart {
        TFileRun* run = nullptr;
        std::size_t from = 0, to = 0;
    };

    void Read()
    {
        while (!Stopped()) {
            TPart part;
            TFileRun* file = nullptr;
            if (!Next(part, file))
                return;
            if (file != nullptr)
                StartFile(*file);
            else
                EndPart(*part.run, ReadPart(part, nullptr));
        }
    }

    // A part of a file begun, else a file not begun; false when neither is left, nor will be.
    bool Next(TPart& part, TFileRun*& file)
    {
        std::unique_lock<std::mutex> lock(parts_m_);
        for (;;) {
            if (!parts_.empty()) {
                part = parts_.front();
                parts_.pop_front();
                return true;
            }
            if (next_ < runs_.size()) {
                file = runs_[next_++].get();
                ++opening_;
                return true;
            }
            // A file being opened may still be split.
            if (opening_ == 0 || Stopped())
                return false;
            parts_cv_.wait_for(lock, kPoll);
        }
    }

    void Opened(std::vector<TPart> parts)
    {
        std::lock_guard<std::mutex> lock(parts_m_);
        parts_.insert(parts_.end(), parts.begin(), parts.end());
        --opening_;
        parts_cv_.notify_all();
    }

    void StartFile(TFileRun& r)
    {
        // One file alone decodes on the frame threads a player uses; several share the cores.
        const int threads = runs_.size() == 1 ? 0 : 1;
        TFrameGrabber video;
        std::string failure = Prepare(r, video, threads);
        if (!failure.empty()) {
            Opened({});
            EndPart(r, failure);
            return;
        }
        const std::vector<std::int32_t>& frames = r.frames;
        const std::int32_t span = frames.back() - frames.front() + 1;
        const std::size_t pieces = runs_.size() > 1 && r.indexed
                                       ? std::clamp<std::size_t>(static_cast<std::size_t>(span / kPartFrames), 1, frames.size())
                                       : 1;
        std::vector<TPart> parts;
        for (std::size_t k = 0; k < pieces; ++k)
            parts.push_back(TPart{&r, frames.size() * k / pieces, frames.size() * (k + 1) / pieces});
        {
            std::lock_guard<std::mutex> lock(r.m);
            r.parts_left = static_cast<int>(pieces);
        }
        const TPart first = parts.front();
        parts.erase(parts.begin());
        Opened(std::move(parts));
        EndPart(r, ReadPart(first, &video));
    }

    // Opens the file, takes its selection and checks its names; "" or why it fails.
    std::string Prepare(TFileRun& r, TFrameGrabber& video, int threads)
    {
        const TOpened opened = OpenVideo(r.path, video, threads);
        if (!opened.failure.empty())
            return opened.failure;
        r.indexed = opened.indexed;
        r.count = video.Length();
        r.frames = SelectFrames(o_.selection, video, Stopped);
        if (r.frames.empty())
            return kNoFrame;
        r.names.reserve(r.frames.size());
        for (const std::int32_t n : r.frames)
            r.names.push_back(FrameFileNameFor(r.path, n, o_.writing.Extension()));
        const std::string existing = ExistingOutputs(r.names, o_);
        if (!existing.empty())
            return existing;
        report_.Expect(r.frames.size());
        return {};
    }

    // Reads a part's frames into the queue, with the device given or one of its own.
    std::string ReadPart(const TPart& part, TFrameGrabber* given)
    {
        TFileRun& r = *part.run;
        TFrameGrabber own;
        TFrameGrabber* video = given;
        if (video == nullptr) {
            const std::string failure = OpenDevice(r.path, own, 1, nullptr);
            if (!failure.empty())
                return failure;
            // A file changed meanwhile is not read in parts that do not fit together.
            if (own.Length() != r.count)
                return "it has changed while its frames were read";
            video = &own;
        }
        for (std::size_t k = part.from; k < part.to && !Stopped(); ++k) {
            auto picture = std::make_unique<TBitmap>();
            if (!video->Read(r.frames[k], picture.get())) {
                std::lock_guard<std::mutex> lock(r.m);
                r.left_out.push_back(r.frames[k]);
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(r.m);
                if (r.write_failed)
                    break;
                ++r.pending;
            }
            if (!queue_.Push(TPictureJob{std::move(picture), OutPath(o_.out, r.names[k]), &r})) {
                std::lock_guard<std::mutex> lock(r.m);
                --r.pending;
                break;
            }
        }
        return {};
    }

    void EndPart(TFileRun& r, const std::string& failure)
    {
        std::lock_guard<std::mutex> lock(r.m);
        if (r.failure.empty())
            r.failure = failure;
        if (--r.parts_left > 0)
            return;
        r.read_done = true;
        if (r.pending == 0)
            Finish(r);
    }

    void Write()
    {
        TPictureJob job;
        while (queue_.Pop(job)) {
            TFileRun& r = *job.run;
            bool skip = false;
            {
                std::lock_guard<std::mutex> lock(r.m);
                skip = r.write_failed;
            }
            if (!skip) {
                try {
                    WriteFramePicture(job.picture.get(), job.path, o_.writing);
                    report_.Written();
                } catch (const std::exception& e) {
                    std::lock_guard<std::mutex> lock(r.m);
                    r.write_failed = true;
                    if (r.failure.empty())
                        r.failure = SentenceTail(e.what());
                }
            }
            job.picture.reset();
            std::lock_guard<std::mutex> lock(r.m);
            --r.pending;
            if (r.read_done && r.pending == 0)
                Finish(r);
        }
    }

    // With r.m held, once the file is read and written.
    void Finish(TFileRun& r)
    {
        if (Stopped())
            return;
        std::string failure = r.failure;
        std::sort(r.left_out.begin(), r.left_out.end());
        if (failure.empty() && !r.left_out.empty())
            failure = LeftOutText(r.left_out);
        if (!failure.empty())
            report_.Fail(r.path, failure);
        report_.FileDone();
    }

    const TBatchOptions& o_;
    TReport& report_;
    const int jobs_;
    TPictureQueue queue_;
    std::vector<std::unique_ptr<TFileRun>> runs_;
    std::mutex parts_m_;
    std::condition_variable parts_cv_;
    std::deque<TPart> parts_;
    std::size_t next_ = 0;   // the first file not begun
    int opening_ = 0;        // files being opened, which may still add parts
};

// ---- Contact sheets ---------------------------------------------------------------------

// The drawing of text is not shared between threads.
std::mutex g_drawing;

std::string SheetName(const std::string& path) { return VideoStem(path) + "_sheet.png"; }

std::string MakeSheet(const std::string& path, const TBatchOptions& o, int threads, TReport& report)
{
    TFrameGrabber video;
    const TOpened opened = OpenVideo(path, video, threads);
    if (!opened.failure.empty())
        return opened.failure;
    const std::vector<std::int32_t> frames = SelectFrames(o.selection, video, Stopped);
    if (frames.empty())
        return kNoFrame;
    if (frames.size() > static_cast<std::size_t>(sheet_tile_limit))
        return "the sheet would need " + IntToStr(static_cast<std::int64_t>(frames.size())) + " tiles, more than " +
               IntToStr(sheet_tile_limit) + "; take fewer frames with --count";
    const std::string name = SheetName(path);
    const std::string existing = ExistingOutputs({name}, o);
    if (!existing.empty())
        return existing;

    std::vector<std::string> lines = FactsLines(opened.facts, path);
    if (opened.facts.reader == TFactsReader::Other && opened.facts.video.bCounting)
        lines = WithCountTexts(lines, FinalCountTexts(video.Length(), video.DurationMs(), CountedRateBytes(opened.facts, path)));
    if (!lines.empty())
        lines.erase(lines.begin());   // the heading: the file's name stands above the facts

    TBitmap sheet;
    TSheetLayout layout;
    {
        std::lock_guard<std::mutex> lock(g_drawing);
        layout = ContactSheetLayout(o.width, o.columns, video.Width(), video.Height(), static_cast<int>(frames.size()),
                                    static_cast<int>(lines.size()));
        if (!ContactSheetFits(layout))
            return "the sheet would be " + IntToStr(layout.width) + " x " + IntToStr(layout.height) +
                   " pixels, more than one picture can hold; take fewer frames with --count or more --columns";
        DrawContactSheet(&sheet, layout, ExtractFileName(path), lines, {});
    }
    report.Expect(frames.size());
    video.SetSize(layout.tile_width, layout.tile_height);
    std::vector<std::int32_t> left_out;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (Stopped())
            return "stopped";
        TBitmap tile;
        const bool read = video.Read(frames[i], &tile);
        if (!read)
            left_out.push_back(frames[i]);
        std::lock_guard<std::mutex> lock(g_drawing);
        DrawSheetTile(&sheet, layout, static_cast<int>(i), TSheetTile{read ? &tile : nullptr, frames[i], video.FrameTimeMs(frames[i])});
        report.Written();
    }
    TFrameWriting png;
    png.png_level = kPngLevel;
    png.wait_for_disk = false;
    try {
        WriteFramePicture(&sheet, OutPath(o.out, name), png);
    } catch (const std::exception& e) {
        return SentenceTail(e.what());
    }
    return left_out.empty() ? std::string() : LeftOutText(left_out);
}

void RunSheets(const TBatchOptions& o, TReport& report, int jobs)
{
    std::atomic<std::size_t> next{0};
    const int workers = std::min<int>(jobs, static_cast<int>(o.files.size()));
    const int threads = o.files.size() == 1 ? 0 : 1;
    RunThreads(workers, [&] {
        for (std::size_t i = next++; i < o.files.size() && !Stopped(); i = next++) {
            const std::string failure = MakeSheet(o.files[i], o, threads, report);
            if (Stopped())
                return;
            if (!failure.empty())
                report.Fail(o.files[i], failure);
            report.FileDone();
        }
    }, &report);
}

// ---- Facts ------------------------------------------------------------------------------

void RunInfo(const TBatchOptions& o, std::ostream& out, TReport& report, int jobs)
{
    std::vector<TBatchFacts> results(o.files.size());
    std::vector<char> ready(o.files.size(), 0);
    std::mutex m;
    std::condition_variable cv;
    std::atomic<std::size_t> next{0};
    const int workers = std::min<int>(jobs, static_cast<int>(o.files.size()));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < o.files.size() && !Stopped(); i = next++) {
                TBatchFacts facts = ReadBatchFacts(o.files[i], g_stop);
                std::lock_guard<std::mutex> lock(m);
                results[i] = std::move(facts);
                ready[i] = 1;
                cv.notify_all();
            }
        });
    // In the order of the command line, each as soon as it and those before it are known.
    bool first = true;
    for (std::size_t i = 0; i < o.files.size(); ++i) {
        std::unique_lock<std::mutex> lock(m);
        while (!ready[i] && !Stopped())
            cv.wait_for(lock, kPoll);
        if (Stopped())
            break;
        const TBatchFacts& f = results[i];
        if (!f.lines.empty()) {
            if (o.json) {
                out << f.json << "\n";
            } else {
                if (!first)
                    out << "\n";
                for (const std::string& line : f.lines)
                    out << line << "\n";
            }
            out.flush();
            first = false;
        }
        if (!f.failure.empty())
            report.Fail(o.files[i], f.failure);
        report.FileDone();
    }
    for (std::thread& t : threads)
        t.join();
}

// Two inputs whose outputs would share names.
std::string SameNames(const std::vector<std::string>& files)
{
    std::map<std::string, std::string> seen;
    for (const std::string& f : files) {
        const auto [it, fresh] = seen.emplace(VideoStem(f), f);
        if (!fresh)
            return it->second + " and " + f + " would write the same names";
    }
    return {};
}

} // namespace

int RunBatch(const TBatchOptions& given, std::ostream& out, std::ostream& err, bool err_is_terminal)
{
    if (given.help) {
        WriteHelp(out);
        return 0;
    }
    const auto usage = [&err](const std::string& problem) {
        err << "framorix: " << problem << "\n";
        WriteUsage(err);
        return 2;
    };
    if (!given.problem.empty())
        return usage(given.problem);
    TBatchOptions o = given;
    o.writing.png_level = kPngLevel;
    o.writing.wait_for_disk = false;
    if (o.mode != TBatchOptions::Info) {
        const std::string same = SameNames(o.files);
        if (!same.empty())
            return usage(same);
        std::error_code ec;
        fs::create_directories(o.out, ec);
        if (ec || !fs::is_directory(o.out, ec)) {
            err << "framorix: " << o.out << ": the folder cannot be made: "
                << (ec ? ec.message() : std::string("a file of that name is in the way")) << "\n";
            return 1;
        }
    }
    const int jobs = o.jobs > 0 ? o.jobs : UsableCores();
    TReport report(err, err_is_terminal && !o.quiet && o.mode != TBatchOptions::Info, o.files.size());
    switch (o.mode) {
    case TBatchOptions::Frames: {
        TFramesRun run(o, report, jobs);
        run.Run();
        break;
    }
    case TBatchOptions::Sheet: {
        // The sheet's text needs the toolkit's fonts, never a display.
        TGraphicsHost graphics;
        RunSheets(o, report, jobs);
        break;
    }
    case TBatchOptions::Info:
        RunInfo(o, out, report, jobs);
        break;
    }
    report.End();
    if (Stopped())
        return 128 + (g_signal != 0 ? static_cast<int>(g_signal) : SIGINT);
    return report.Failed() ? 1 : 0;
}

int RunBatch(int argc, char* argv[])
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    g_stop = false;
    g_signal = 0;
    struct sigaction stop = {};
    stop.sa_handler = OnStopSignal;
    // Reads and writes under way go on; the work looks at the flag between pictures.
    stop.sa_flags = SA_RESTART;
    sigemptyset(&stop.sa_mask);
    struct sigaction old_int = {}, old_term = {};
    sigaction(SIGINT, &stop, &old_int);
    sigaction(SIGTERM, &stop, &old_term);
    const int code = RunBatch(ParseBatchOptions(args), std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    return code;
}
