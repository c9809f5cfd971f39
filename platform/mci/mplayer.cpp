/*
 * Plays a video or a sound file behind a row of buttons, and reads single frames without a player.
 * Commands from code, layout or button clicks end in Impl, which joins a media device for the
 * pictures with a separate reader for the sound. A running play is driven by a one-shot timer:
 * each tick asks what time has passed, shows the frame due then and arms the next tick. Ending a
 * play goes through EndPlay, which stops timer and sound and posts the notice still owed. Closing
 * must drop the display surface before the device, because the surface paints straight from the
 * device's picture. The frame grabber at the end uses the same devices with neither timer nor
 * sound.
 */
#include "mci/mplayer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "mci/play_clock.h"
#include "mci/sound_track.h"
#include "mci/video_device.h"
#include "vcl/canvas_backend.h"
#include "vcl/forms.h"
#include "vcl/layout.h"
#include "vcl/sysutils.h"

// Codes that stem from a device borrow the device's own wording, so the player and the grabber
// report a fault alike. A new device error needs an entry here as well as in CodeOf.
std::string MCIErrorText(int code)
{
    switch (code) {
    case mciErrNone: return "The command completed without error.";
    case mciErrFileNotFound: return mci::DeviceErrorText(mci::DeviceError::FileNotFound);
    case mciErrFileNotReadable: return mci::DeviceErrorText(mci::DeviceError::NotReadable);
    case mciErrNotAVideo: return mci::DeviceErrorText(mci::DeviceError::NotAVideo);
    case mciErrNoVideoStream: return mci::DeviceErrorText(mci::DeviceError::NoVideoStream);
    case mciErrUnsupportedCodec: return mci::DeviceErrorText(mci::DeviceError::UnsupportedCodec);
    case mciErrDecodeFailed: return mci::DeviceErrorText(mci::DeviceError::DecodeFailed);
    case mciErrOutOfRange: return "The position is outside the media.";
    case mciErrOutOfMemory: return mci::DeviceErrorText(mci::DeviceError::OutOfMemory);
    case mciErrDamaged: return mci::DeviceErrorText(mci::DeviceError::Damaged);
    case mciErrNoDevice: return "No MCI device open";
    case mciErrNoDeviceForFile: return "No media device plays files of this type; only video files (AVI, MP4, MOV, MKV, WebM) can be opened.";
    case mciErrNoFileName: return "No file name was given to open.";
    case mciErrBadTimeFormat: return "The device does not support this time format.";
    case mciErrBadRange: return "The start position lies after the end position.";
    default: return "Unknown error code";
    }
}

namespace {

// Held in a function-local static, so it exists at first use even when another unit sets it during
// static initialization. An empty function means that the standard choice by CreateMediaDevice
// applies.
TMediaDeviceFactory& DeviceFactory()
{
    static TMediaDeviceFactory make;
    return make;
}

// The switch has no default; a value outside the listed ones falls through to the last line and
// counts as a decoding failure.
int CodeOf(mci::DeviceError e)
{
    switch (e) {
    case mci::DeviceError::None: return mciErrNone;
    case mci::DeviceError::FileNotFound: return mciErrFileNotFound;
    case mci::DeviceError::NotReadable: return mciErrFileNotReadable;
    case mci::DeviceError::NotAVideo: return mciErrNotAVideo;
    case mci::DeviceError::NoVideoStream: return mciErrNoVideoStream;
    case mci::DeviceError::UnsupportedCodec: return mciErrUnsupportedCodec;
    case mci::DeviceError::DecodeFailed: return mciErrDecodeFailed;
    case mci::DeviceError::OutOfRange: return mciErrOutOfRange;
    case mci::DeviceError::NotOpen: return mciErrNoDevice;
    case mci::DeviceError::OutOfMemory: return mciErrOutOfMemory;
    case mci::DeviceError::Damaged: return mciErrDamaged;
    }
    return mciErrDecodeFailed;
}

// The device a player of that type opens the file with, still closed.
std::unique_ptr<mci::MediaDevice> NewDevice(const std::string& file, TMPDeviceTypes type,
                                            const TMediaDeviceFactory& make = DeviceFactory())
{
    // An explicitly chosen AVI device bypasses the factory too, so an installed factory sees files
    // of automatic selection alone.
    if (type == dtAVIVideo) return std::make_unique<mci::VideoDevice>();
    if (make) return make(file);
    return mci::CreateMediaDevice(file);
}

// The player's error for a failed open: a file that no device reads is one no device handles,
// unless its name says it is an AVI (whose device then names the fault).
int OpenFailureCode(const std::string& file, TMPDeviceTypes type, mci::DeviceError e)
{
    if (e == mci::DeviceError::NotAVideo && type == dtAutoSelect &&
        mci::ProbeMediaKind(file) == mci::MediaKind::Container) {
        // A dot before the last slash belongs to a folder: "clips.v2/movie" has its dot at 5 and
        // its slash at 8, so the extension is empty and the answer is that no device handles the
        // file. "movie.AVI" gives "avi" and keeps the device's own error.
        const std::size_t dot = file.find_last_of('.');
        const std::size_t slash = file.find_last_of('/');
        std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : file.substr(dot + 1);
        // The cast to unsigned char matters: tolower is undefined for the negative values that
        // bytes of a UTF-8 name have where char is signed.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != "avi") return mciErrNoDeviceForFile;
    }
    return CodeOf(e);
}

// The order is part of the contract: a name's place here is its bit in a layout set, and
// SetFromBits casts that bit number straight to TMPBtnType. Reordering or inserting a name without
// the enum, or without kButtonCount, switches the wrong buttons.
const std::vector<std::string> kButtonNames = {"btPlay", "btPause", "btStop", "btNext", "btPrev",
                                               "btStep", "btBack", "btRecord", "btEject"};
constexpr int kButtonCount = 9;

TButtonSet SetFromBits(std::uint32_t bits)
{
    TButtonSet s;
    for (int i = 0; i < kButtonCount; ++i)
        if (bits & (1u << i)) s.Include(static_cast<TMPBtnType>(i));
    return s;
}

// Shows the device's picture; sits in the display control's widget at the display rectangle.
class VideoWidget : public QWidget {
public:
    // The widget borrows the picture and does not own it. It has to be deleted before the device
    // that holds the image, which is the order CloseDevice keeps.
    VideoWidget(QWidget* parent, const QImage* picture) : QWidget(parent), picture_(picture)
    {
        // Both attributes tell Qt not to clear the background before a paint, which would flicker
        // between frames. In return paintEvent has to fill the area itself, hence the black fill
        // when there is no picture.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Drawn one to one, without scaling. The fit to the display rectangle comes from the
        // device, which SetDisplayRect tells the wanted size.
        if (picture_ && !picture_->isNull()) p.drawImage(0, 0, *picture_);
        else p.fillRect(rect(), Qt::black);
    }

private:
    const QImage* picture_;
};

} // namespace

// The row of buttons, drawn with simple glyphs.
class MediaButtonBar : public QWidget {
public:
    explicit MediaButtonBar(TMediaPlayer* player, QWidget* parent) : QWidget(parent), player_(player) {}

    std::vector<TMPBtnType> Shown() const
    {
        std::vector<TMPBtnType> v;
        const TButtonSet vis = player_->VisibleButtons();
        for (int i = 0; i < kButtonCount; ++i)
            if (vis.Contains(static_cast<TMPBtnType>(i))) v.push_back(static_cast<TMPBtnType>(i));
        return v;
    }
    // Both edges come from the same division, so neighbours meet without gap or overlap and the
    // last button ends exactly at the width. With 9 buttons in 253 pixels the first spans 0 to 28,
    // the second 28 to 56 and the last 224 to 253, so widths differ by at most one pixel. A count
    // of 0 gives the whole bar.
    QRect ButtonRect(int index, int count) const
    {
        const int w = width(), x0 = count > 0 ? index * w / count : 0, x1 = count > 0 ? (index + 1) * w / count : w;
        return QRect(x0, 0, x1 - x0, height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QPalette pal = palette();
        const std::vector<TMPBtnType> shown = Shown();
        const TButtonSet active = player_->ActiveButtons();
        for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
            QRect r = ButtonRect(i, static_cast<int>(shown.size()));
            // Swapping the light and the dark edge makes the button look pushed in. pressed_ holds
            // a button type, not a place in the row, so it stays right when the set of visible
            // buttons changes during a press.
            const bool down = pressed_ == static_cast<int>(shown[static_cast<std::size_t>(i)]);
            p.fillRect(r, pal.color(QPalette::Button));
            p.setPen(down ? pal.color(QPalette::Dark) : pal.color(QPalette::Light));
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(down ? pal.color(QPalette::Light) : pal.color(QPalette::Shadow));
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
            const bool on = active.Contains(shown[static_cast<std::size_t>(i)]);
            DrawGlyph(p, r.adjusted(2, 2, -2, -2), shown[static_cast<std::size_t>(i)],
                      on ? QColor(0, 0, 0) : pal.color(QPalette::Disabled, QPalette::ButtonText));
        }
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        // An inactive button can be pressed and looks so; whether it may act is decided on
        // release, by the state at that moment.
        pressed_ = HitButton(e->position().toPoint());
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const int hit = HitButton(e->position().toPoint());
        const int was = pressed_;
        pressed_ = -1;
        update();
        // A click counts when press and release hit the same button; dragging off it before the
        // release cancels. pressed_ is cleared before this test so that the button pops up in
        // either case.
        if (hit < 0 || hit != was) return;
        const TMPBtnType b = static_cast<TMPBtnType>(hit);
        if (!player_->ActiveButtons().Contains(b)) return;
        // Handler failures are shown by the application, never passed into the event loop.
        SafeCall([this, b] { player_->ClickButton(b); }, player_);
    }

private:
    // Gives the button's type as a number, not its index among the shown buttons, or -1 outside
    // them all. Callers can therefore cast the result directly.
    int HitButton(QPoint pt) const
    {
        const std::vector<TMPBtnType> shown = Shown();
        for (int i = 0; i < static_cast<int>(shown.size()); ++i)
            if (ButtonRect(i, static_cast<int>(shown.size())).contains(pt)) return static_cast<int>(shown[static_cast<std::size_t>(i)]);
        return -1;
    }

    static void DrawGlyph(QPainter& p, QRect r, TMPBtnType b, QColor c)
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // The glyph is sized by the shorter side less a margin, with a floor of 4 so that a tiny
        // bar still gets a shape. For a 24 by 26 area s is 20 and h is 10: triangles are 20 high
        // and 10 wide, bars are 4 wide.
        const int s = std::max(4, std::min(r.width(), r.height()) - 4);
        const QPoint m = r.center();
        const int h = s / 2;
        auto tri = [&](int x, bool right) {
            QPolygon poly;
            if (right) poly << QPoint(x, m.y() - h) << QPoint(x + h, m.y()) << QPoint(x, m.y() + h);
            else poly << QPoint(x + h, m.y() - h) << QPoint(x, m.y()) << QPoint(x + h, m.y() + h);
            p.drawPolygon(poly);
        };
        auto bar = [&](int x) { p.drawRect(QRect(x, m.y() - h, std::max(2, s / 5), 2 * h + 1)); };
        switch (b) {
        case btPlay: tri(m.x() - h / 2, true); break;
        case btPause: bar(m.x() - h / 2 - 1); bar(m.x() + h / 4); break;
        case btStop: p.drawRect(QRect(m.x() - h + 1, m.y() - h + 1, 2 * h - 1, 2 * h - 1)); break;
        case btNext: tri(m.x() - h / 2 - 1, true); bar(m.x() + h / 2); break;
        case btPrev: bar(m.x() - h / 2 - 2); tri(m.x() - h / 2 + 1, false); break;
        case btStep: bar(m.x() - h / 2 - 2); tri(m.x() - h / 2 + 2, true); break;
        case btBack: tri(m.x() - h / 2 - 2, false); bar(m.x() + h / 2); break;
        case btRecord: p.drawEllipse(m, h - 1, h - 1); break;
        case btEject: {
            QPolygon poly;
            poly << QPoint(m.x() - h, m.y()) << QPoint(m.x(), m.y() - h) << QPoint(m.x() + h, m.y());
            p.drawPolygon(poly);
            p.drawRect(QRect(m.x() - h, m.y() + 2, 2 * h, std::max(2, s / 5)));
            break;
        }
        }
        p.restore();
    }

    TMediaPlayer* player_;
    int pressed_ = -1;
};

struct TMediaPlayer::Impl {
    TMediaPlayer* self;
    std::string file_name;
    TMPDeviceTypes device_type = dtAutoSelect;
    // Non-null whenever Open() is true, even for a file with sound alone, where it is a closed
    // device. Code that first tests Open() may therefore call through it.
    std::unique_ptr<mci::MediaDevice> device;
    TWinControl* display = nullptr;
    // A child of the display control's widget, which may delete it first; the QPointer then turns
    // null by itself. It serves one open file, since it points at that device's picture.
    QPointer<QWidget> surface;
    QPointer<MediaButtonBar> bar;
    TRect display_rect;
    bool rect_set = false;
    TMPTimeFormats time_format = tfMilliseconds;
    // Raw values in whatever time format holds when they are used. Play converts them and clears
    // the two flags, so a range serves one play.
    std::int64_t start_pos = 0, end_pos = 0;
    bool start_set = false, end_set = false;
    TMPModes mode = mpNotReady;
    int error = 0;
    bool wait = false;
    bool notify = true;
    TMPNotifyValues notify_value = nvSuccessful;
    TNotifyEvent on_notify;
    TNotifyEvent on_length_final;
    TNotifyEvent on_frame_shown;
    // CloseDevice raises it, so a count that arrives for an earlier file no longer matches and is
    // dropped.
    std::uint64_t opened = 0;   // which open a device's late news belongs to
    TButtonSet visible = {btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject};
    TButtonSet enabled = {btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject};
    bool auto_enable = true;
    bool auto_open = false;
    std::unique_ptr<TCanvas> display_canvas;

    // Playing.
    QTimer timer;
    mci::PlayWatch clock;
    long double clock_base_ms = 0;   // play time at the wall clock's last start
    // Frame numbers, both inclusive: a play from 10 to 10 shows one frame.
    int play_from = 0, play_to = 0;
    bool play_pending = false;   // a notice is owed for the running play
    bool first_shown = false;    // the play has shown its first frame

    // Sound: its own reader of the file, beside the picture's device.
    mci::SoundTrack sound;
    bool audio_only = false;     // the file has sound and no picture; `device` stays closed
    bool sound_told = false;     // the open file's sound failure has been told
    std::int64_t audio_pos_us = 0;   // without picture: where the next play starts
    // Where in the file the running sound began, in microseconds. HeardUs counts from there, so
    // the sum of both is the place now heard.
    std::int64_t audio_from_us = 0;

    explicit Impl(TMediaPlayer* p) : self(p)
    {
        // Qt's default coarse timer may be off by about 5 percent, too much for frame times.
        // Single shot, because each tick works out its own next wait and a play ends simply by not
        // arming the timer again.
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
        sound.SetOnProblem([this](const std::string& why) { TellSoundProblem(why); });
    }

    bool Open() const { return (device && device->IsOpen()) || audio_only; }

    // The first sound failure of the run gets a message, later ones a line on stderr; each
    // open file is told about once.
    void TellSoundProblem(const std::string& why)
    {
        // The flag is set before anything is reported, so repeated failures of one file stay quiet
        // until CloseDevice clears it.
        if (sound_told) return;
        sound_told = true;
        const std::string msg = "The sound of \"" + ExtractFileName(file_name) + "\" cannot be played: " + why + ".";
        if (!mci::TakeFirstSoundNotice() || !bar) {
            std::fprintf(stderr, "framorix: %s\n", msg.c_str());
            return;
        }
        // Told from the event loop, so the play that found it goes on and raises nothing.
        QTimer::singleShot(0, bar.data(), [this, msg] {
            Application->HandleException(EMCIDeviceError(msg), self);
        });
    }

    // Time played since play_from's frame began: the sound's while it leads, else the wall
    // clock's, which takes over where the sound left off.
    long double ElapsedMs()
    {
        if (sound.Leading()) {
            // With sound leading, a play from the frame at 2000 ms with 500,000 microseconds heard
            // gives 2500 - 2000 = 500 ms. The wall clock restarts at each such call, so that when
            // the lead ends, the next call adds just the time since this reading and the picture
            // does not jump.
            clock_base_ms = (audio_from_us + sound.HeardUs()) / 1000.0L - StartMs(play_from);
            clock.Start();
            return clock_base_ms;
        }
        return clock_base_ms + clock.ElapsedMs();
    }
    // The slot is a fraction of a second per frame: 1001 / 30000 gives about 33.367 ms. Callers
    // multiply it by frame numbers, so it is kept in long double rather than rounded to
    // milliseconds, which would drift over a long file.
    long double FrameMs() const { return 1000.0L * device->SlotNum() / device->SlotDen(); }
    bool Even() const { return device->FramesEvenlySpaced(); }
    // When frame n begins after frame 0: n slots where the frames are evenly spaced, else the
    // frame's own time. One past the last frame is where it ends (a variable rate's last frame
    // taken as one slot long).
    long double StartMs(int n) const
    {
        if (Even()) return FrameMs() * n;
        const int count = device->FrameCount();
        // For frames at or past the count the last known time is extended by slots: with 100
        // frames, the last at 4000 ms and slots of 40 ms, n = 100 gives 4040. Tick and StartSound
        // rely on this when they ask for the frame after the last.
        if (n < count) return static_cast<long double>(device->FrameTimeMs(n));
        return static_cast<long double>(device->FrameTimeMs(count - 1)) + FrameMs() * (n - count + 1);
    }

    // Starts the sound of frames from .. to; a failure leaves the picture to play silently.
    void StartSound(int from, int to)
    {
        // A play of one frame is silent, so stepping through a file does not click.
        if (to <= from || !sound.HasAudio()) return;
        std::int64_t to_us = 0;
        if (Even()) {
            const long double frame_us = 1000.0L * FrameMs();
            audio_from_us = static_cast<std::int64_t>(from * frame_us);
            // The last frame is inclusive, so the sound runs to the start of the frame after it.
            // At 25 frames a second, frames 50 to 99 give 2,000,000 to 4,000,000 microseconds.
            to_us = static_cast<std::int64_t>((to + 1) * frame_us);
        } else {
            audio_from_us = static_cast<std::int64_t>(1000.0L * StartMs(from));
            to_us = static_cast<std::int64_t>(1000.0L * StartMs(to + 1));
        }
        if (!sound.Play(audio_from_us, to_us))
            TellSoundProblem(sound.Problem());
    }

    std::int64_t ToFrames(std::int64_t v) const
    {
        if (!Open() || time_format == tfFrames) return v;
        // Milliseconds: the frame slot that contains the time.
        const std::int64_t num = device->SlotNum(), den = device->SlotDen();
        // Must come before the division: truncation goes towards zero and would turn -10 ms into
        // frame 0, a valid position.
        if (v < 0) return -1;
        // Truncates to the slot that holds the time: at 25 frames a second, 1039 ms is 25.975
        // slots and gives frame 25. Slots are used here even for a variable rate, unlike in
        // StartMs.
        return Saturate((static_cast<long double>(v) * den) / (1000.0L * num));
    }
    // A huge frame length times many frames does not fit the position type: clamp instead.
    static std::int64_t Saturate(long double v)
    {
        // Not-a-number is the one value unequal to itself. It and the out-of-range values have to
        // be caught before the cast, which is undefined for them.
        if (!(v == v)) return 0;
        constexpr long double hi = static_cast<long double>(INT64_MAX);
        constexpr long double lo = static_cast<long double>(INT64_MIN);
        // Compared with >= because, where long double is no wider than double, INT64_MAX rounds up
        // to 2^63, which itself does not fit.
        if (v >= hi) return INT64_MAX;
        if (v <= lo) return INT64_MIN;
        return static_cast<std::int64_t>(v);
    }
    std::int64_t FromFrames(std::int64_t f) const
    {
        if (!Open() || time_format == tfFrames) return f;
        // Rounded to the nearest millisecond by the added half: frame 10 at 30000 / 1001 frames a
        // second is 333.67 ms and gives 334.
        return Saturate(static_cast<long double>(f) * 1000.0L * device->SlotNum() / device->SlotDen() + 0.5L);
    }
    int Frames() const { return Open() ? device->FrameCount() : 0; }

    void Refresh()
    {
        if (bar) bar->update();
    }

    // A waiting play and a seek need the picture painted at once, as the event loop may not run
    // soon. The timer's play takes update(), which lets Qt merge paints that come close together.
    void Repaint(bool now)
    {
        if (!surface) return;
        if (now) surface->repaint();
        else surface->update();
    }

    // Creates, moves or hides the widget that shows the picture, and may be called at any change
    // of file, display or rectangle. Without an open picture or a display the widget is hidden,
    // not deleted.
    void PlaceSurface()
    {
        if (!Open() || !display || device->Width() <= 0 || device->Height() <= 0) {
            if (surface) surface->hide();
            return;
        }
        QWidget* host = display->Widget();
        if (!host) return;
        // A new display control needs a new widget, since the old one is a child of the former
        // host. The widget gets the address of the device's picture, so later frames appear
        // through a repaint alone.
        if (!surface || surface->parentWidget() != host) {
            delete surface.data();
            surface = new VideoWidget(host, &device->Picture());
        }
        const TRect r = CurrentRect();
        surface->setGeometry(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
        surface->raise();
        surface->show();
        surface->update();
    }

    TRect CurrentRect() const
    {
        if (!Open()) return display_rect;
        // A rectangle whose right and bottom are both 0 names a corner and leaves the size to the
        // device. Rect(10, 20, 0, 0) with a 320 by 240 picture becomes 10, 20, 330, 260; with no
        // rectangle set the corner is 0, 0.
        if (!rect_set || (display_rect.Right == 0 && display_rect.Bottom == 0))
            return Rect(rect_set ? display_rect.Left : 0, rect_set ? display_rect.Top : 0,
                        (rect_set ? display_rect.Left : 0) + device->Width(), (rect_set ? display_rect.Top : 0) + device->Height());
        return display_rect;
    }

    // The notice goes through the event loop, so the handler does not run inside the command that
    // caused it. notify_value changes just before the handler runs, not when the notice is posted;
    // with two notices queued each handler call thus sees its own value. The bar is the timer's
    // context object, so deleting it in the player's destructor cancels what is still queued.
    void PostNotice(TMPNotifyValues v)
    {
        if (!notify || !bar) return;
        QPointer<MediaButtonBar> guard = bar;
        QTimer::singleShot(0, bar.data(), [this, v, guard] {
            if (!guard) return;
            notify_value = v;
            if (on_notify) SafeCall([this] { on_notify(self); }, self);
        });
    }

    void TellFrameShown()
    {
        if (on_frame_shown) SafeCall([this] { on_frame_shown(self); }, self);
    }

    // Ends the running play's claim to a notice.
    void EndPlay(TMPNotifyValues v)
    {
        timer.stop();
        // The place heard so far has to be taken while the sound still runs; the next play without
        // a range starts there. A finished sound leaves the value alone, so the 0 that Tick has
        // just set survives.
        if (audio_only && !sound.Done()) audio_pos_us = audio_from_us + sound.HeardUs();
        sound.Stop();
        // Clearing the flag first gives each play a single notice: a Close after a play that has
        // ended posts nothing more.
        if (play_pending) {
            play_pending = false;
            PostNotice(v);
        }
    }

    // A play of several frames shows each picture once: it is made in the screen's layout, the
    // toolkit's conversion at every paint costing as much as making it.
    int Show(int frame, bool now, bool playing = false)
    {
        device->SetWidePicture(playing);
        // The frame is compared before and after, not with the one asked for, so the handler runs
        // on a real change of frame and not on a repaint of the same one or on a failure that left
        // it in place.
        const int before = device->CurrentFrame();
        const mci::DeviceError e = device->ShowFrame(frame);
        Repaint(now);
        if (device->CurrentFrame() != before) TellFrameShown();
        return CodeOf(e);
    }

    void Tick()
    {
        // A timeout already on its way when the play was stopped or paused ends here.
        if (!Open() || mode != mpPlaying) return;
        if (audio_only) {
            if (!sound.Done()) {
                // Without frames there is nothing to time, so the sound is just polled every 20 ms
                // for its end.
                timer.start(20);
                return;
            }
            // A sound played to its end starts over next time. This must precede EndPlay, and
            // holds there because the sound is done.
            audio_pos_us = 0;
            mode = mpStopped;
            EndPlay(nvSuccessful);
            Refresh();
            return;
        }
        const long double per_frame_ms = FrameMs();
        const long double elapsed = ElapsedMs();
        const bool even = Even();
        // A frame whose time has gone by is skipped: the one due now is shown.
        std::int64_t due = play_from + static_cast<std::int64_t>(elapsed / per_frame_ms);
        if (!even) {
            const long double at = StartMs(play_from) + elapsed;
            // The clamp keeps the cast within 64 bits and turns a time before the start into 0.
            const std::int64_t at_ms = at <= 0 ? 0 : at >= 9.2e18L ? INT64_MAX : static_cast<std::int64_t>(at);
            due = std::max(play_from, device->FrameAtMs(at_ms));
        }
        // The minimum is taken in 64 bits, before the narrowing: a long stall can put the due
        // frame far past the end, and the play then lands exactly on its last frame.
        const int target = static_cast<int>(std::min<std::int64_t>(due, play_to));
        // The first frame is shown even where it is on display already; while the sound has
        // not begun, it stays.
        if (target != device->CurrentFrame() || !first_shown) {
            const int code = Show(target, false, play_to > play_from);
            // A frame that fails does not end the play; the code stays in error while later frames
            // go on.
            if (code != mciErrNone) error = code;
            first_shown = true;
        }
        if (target >= play_to) {
            if (sound.Leading()) {
                // The last frame's sound is still to be heard.
                timer.start(5);
                return;
            }
            mode = mpStopped;
            EndPlay(nvSuccessful);
            Refresh();
            return;
        }
        // Measured from the start of the play, not from the previous tick, so delays do not add
        // up. With slots of 40 ms, a play from frame 50 that shows 53 at 130 ms has the next frame
        // due at 4 * 40 = 160 and waits 30.
        const long double next_ms = even ? (target + 1 - play_from) * per_frame_ms : StartMs(target + 1) - StartMs(play_from);
        long double wait = next_ms - elapsed;
        // The sound's clock may run a little faster or slower than the wall's: look again soon.
        if (sound.Leading()) wait = std::min<long double>(wait, 10);
        // A tick that comes late has a wait of zero or less; the floor of 1 ms lets the event loop
        // handle other work in between.
        timer.start(static_cast<int>(std::max<long double>(1, wait)));
    }

    // Stops a play without a notice of success; the position stays where it is.
    void Halt(TMPNotifyValues v)
    {
        EndPlay(v);
        if (Open()) mode = mpStopped;
    }

    void CloseDevice()
    {
        // Raised first, so news from the old device that is still queued no longer counts.
        ++opened;
        // Comes before the parts are torn down, since it still asks the sound for its place and
        // posts the aborted notice of a running play.
        EndPlay(nvAborted);
        // The widget holds a pointer into the device, so it must go before device.reset(); a paint
        // in between would read a freed image.
        delete surface.data();
        surface = nullptr;
        device.reset();
        sound.Close();
        audio_only = false;
        sound_told = false;
        audio_pos_us = 0;
        mode = mpNotReady;
        // What follows belongs to one file: display rectangle, range and time format return to
        // their defaults with each open. File name, display control, wait, notify and the handlers
        // stay.
        rect_set = false;
        display_rect = TRect{};
        start_set = end_set = false;
        time_format = tfMilliseconds;
        Refresh();
    }

    void Seek(int frame)
    {
        Halt(nvAborted);
        // A sound without picture can be rewound, and that is all: it has no frames, so another
        // target ends as out of range below.
        if (audio_only && frame == 0) {
            audio_pos_us = 0;
            error = mciErrNone;
            Refresh();
            return;
        }
        const int n = Frames();
        if (n <= 0) {
            error = mciErrOutOfRange;
            return;
        }
        // A target outside the file shows the nearest frame and still reports the fault. With 100
        // frames, Seek(100) puts frame 99 on display and leaves mciErrOutOfRange in error.
        error = Show(std::clamp(frame, 0, n - 1), true);
        if (frame < 0 || frame >= n) error = mciErrOutOfRange;
        Refresh();
    }
};

void SetMediaDeviceFactory(TMediaDeviceFactory make) { DeviceFactory() = std::move(make); }

// The bar has to exist before SetBounds, as BoundsChanged gives it its size only once it is there.
TMediaPlayer::TMediaPlayer(TComponent* AOwner) : TWinControl(AOwner), d_(std::make_unique<Impl>(this))
{
    d_->bar = new MediaButtonBar(this, Widget());
    d_->bar->show();
    SetBounds(Left(), Top(), 253, 30);
}

TMediaPlayer::~TMediaPlayer()
{
    // Closing first ends the device and the sound while Impl is whole. Deleting the bar next drops
    // the calls queued on it, the aborted notice just posted among them, before the Impl they
    // point to is gone.
    d_->CloseDevice();
    delete d_->bar.data();
}

const std::string& TMediaPlayer::FileName() const { return d_->file_name; }
void TMediaPlayer::SetFileName(const std::string& name) { d_->file_name = name; }
TMPDeviceTypes TMediaPlayer::DeviceType() const { return d_->device_type; }
void TMediaPlayer::SetDeviceType(TMPDeviceTypes t) { d_->device_type = t; }

void TMediaPlayer::Open()
{
    // The old file goes before anything is tried, so a failed open leaves the player closed and
    // not on the former file.
    d_->CloseDevice();
    // Each failure sets the error and tells the listener that the picture is gone before it
    // throws; code after a call of fail does not run.
    auto fail = [this](int code) {
        d_->error = code;
        d_->TellFrameShown();
        throw EMCIDeviceError(MCIErrorText(code));
    };
    if (d_->file_name.empty()) fail(mciErrNoFileName);
    // The file's content picks the device; its name only tells what a file neither device
    // reads was meant to be.
    std::unique_ptr<mci::MediaDevice> dev = NewDevice(d_->file_name, d_->device_type);
    // The device tells from its own thread; the news is handed to the GUI thread, and dropped
    // there if another file was opened or the player went in the meantime.
    Impl* impl = d_.get();
    // Read after CloseDevice has raised the counter, so it names this open and no earlier one.
    const std::uint64_t which = d_->opened;
    // Set before the device opens, so a count that ends quickly is not missed. The outer function
    // runs on the device's thread and touches none of the player's state; the comparison with
    // opened takes place in the queued call, on the thread that also changes it. Queued calls go
    // away together with the timer they are addressed to.
    dev->SetOnCountFinal([impl, which] {
        QMetaObject::invokeMethod(&impl->timer, [impl, which] {
            if (impl->opened == which && impl->device && impl->on_length_final) impl->on_length_final(impl->self);
        }, Qt::QueuedConnection);
    });
    mci::DeviceError e = dev->Open(d_->file_name);
    // A missing video stream is let through here, because the sound may still make the file worth
    // opening.
    if (e != mci::DeviceError::None && e != mci::DeviceError::NoVideoStream) fail(OpenFailureCode(d_->file_name, d_->device_type, e));
    // The result is not checked: a file with a picture opens even if its sound does not.
    d_->sound.Open(d_->file_name);
    if (e != mci::DeviceError::None) {
        // Sound without picture opens too; the closed device answers as one without frames.
        if (!d_->sound.HasAudio()) {
            d_->sound.Close();
            fail(CodeOf(e));
        }
        d_->audio_only = true;
    }
    // Nothing can fail from here on. The device is kept for sound without picture too, so that
    // later calls have an object to ask.
    d_->device = std::move(dev);
    d_->mode = mpStopped;
    d_->error = mciErrNone;
    d_->PlaceSurface();
    d_->Refresh();
    d_->TellFrameShown();
}

void TMediaPlayer::Close()
{
    d_->CloseDevice();
    d_->error = mciErrNone;
    d_->TellFrameShown();
}

bool TMediaPlayer::IsOpen() const { return d_->Open(); }
TWinControl* TMediaPlayer::Display() const { return d_->display; }

void TMediaPlayer::SetDisplay(TWinControl* c)
{
    if (c == d_->display) return;
    d_->display = c;
    if (c && c->Widget()) {
        // The display control may go first; its widget's end tells us.
        QPointer<MediaButtonBar> guard = d_->bar;
        // The player may have moved to another display since, and the old connection still stands,
        // so the pointer is compared first. The control is not dereferenced, as it may be half
        // destroyed by then. Deleting the bar ends the connection.
        QObject::connect(c->Widget(), &QObject::destroyed, d_->bar.data(), [this, c, guard] {
            if (guard && d_->display == c) d_->display = nullptr;
        });
    }
    d_->PlaceSurface();
}

TRect TMediaPlayer::DisplayRect() const { return d_->CurrentRect(); }

void TMediaPlayer::SetDisplayRect(const TRect& r)
{
    if (!d_->Open()) return;
    // Right and bottom both 0 ask for the device's own size and are let through although such a
    // rectangle has no positive width. Any other empty or reversed one is refused and the old one
    // stays.
    if (!(r.Right == 0 && r.Bottom == 0) && (r.Width() <= 0 || r.Height() <= 0)) {
        d_->error = mciErrOutOfRange;
        return;
    }
    d_->display_rect = r;
    d_->rect_set = true;
    const TRect cur = d_->CurrentRect();
    // The device is told the size so that it makes its picture to fit; the widget itself does not
    // scale.
    d_->device->SetDisplaySize(cur.Width(), cur.Height());
    d_->error = mciErrNone;
    d_->PlaceSurface();
}

TMPTimeFormats TMediaPlayer::TimeFormat() const { return d_->time_format; }

void TMediaPlayer::SetTimeFormat(TMPTimeFormats f)
{
    if (!d_->Open()) {
        d_->error = mciErrNoDevice;
        return;
    }
    if (f != tfMilliseconds && f != tfFrames) {
        d_->error = mciErrBadTimeFormat;
        return;
    }
    d_->time_format = f;
    d_->error = mciErrNone;
}

std::int64_t TMediaPlayer::StartPos() const { return d_->start_set ? d_->start_pos : 0; }
// Kept unconverted: a change of the time format before Play changes what the number means.
void TMediaPlayer::SetStartPos(std::int64_t p)
{
    d_->start_pos = p;
    d_->start_set = true;
}
// Without a set end this asks Length, which throws on a closed player.
std::int64_t TMediaPlayer::EndPos() const { return d_->end_set ? d_->end_pos : Length(); }
void TMediaPlayer::SetEndPos(std::int64_t p)
{
    d_->end_pos = p;
    d_->end_set = true;
}

// Starts a play over the set range, or from the current frame to the last one. Unlike the other
// commands it throws when nothing is open; a bad range on an open file is reported through error
// and a failure notice instead.
void TMediaPlayer::Play()
{
    if (!d_->Open()) {
        d_->error = mciErrNoDevice;
        throw EMCIDeviceError(MCIErrorText(mciErrNoDevice));
    }
    if (d_->audio_only) {
        PlaySoundOnly();
        return;
    }
    const int n = d_->Frames();
    const int current = std::max(0, d_->device->CurrentFrame());
    // A paused play goes on where it is, even on the last frame. A stopped one that stands on the
    // last frame starts over: with 100 frames, stopped at 99 gives 0, paused at 99 gives 99.
    const std::int64_t from = d_->start_set ? d_->ToFrames(d_->start_pos)
                                            : (d_->mode == mpPaused ? current : (current >= n - 1 ? 0 : current));
    const std::int64_t to = d_->end_set ? d_->ToFrames(d_->end_pos) : n - 1;
    d_->start_set = d_->end_set = false;
    // The play now running gets its superseded notice before the new range is checked, so it ends
    // even if the new one is refused.
    d_->EndPlay(nvSuperseded);
    if (n <= 0 || from < 0 || from >= n || to < 0 || to >= n) {
        d_->error = mciErrOutOfRange;
        d_->mode = mpStopped;
        // Posted directly, since play_pending is not yet set and EndPlay would stay silent.
        d_->PostNotice(nvFailure);
        d_->Refresh();
        return;
    }
    if (from > to) {
        d_->error = mciErrBadRange;
        d_->mode = mpStopped;
        d_->PostNotice(nvFailure);
        d_->Refresh();
        return;
    }
    d_->error = mciErrNone;
    d_->play_from = static_cast<int>(from);
    d_->play_to = static_cast<int>(to);
    d_->mode = mpPlaying;
    d_->play_pending = true;
    // Makes the first tick show the frame even if it is the one on display, so the listener and
    // the error code are brought up to date.
    d_->first_shown = false;
    d_->clock_base_ms = 0;
    d_->clock.Start();
    d_->Refresh();
    if (!d_->wait) {
        d_->StartSound(d_->play_from, d_->play_to);
        // The first frame comes from the event loop, so Play returns before anything is shown.
        d_->timer.start(0);
        return;
    }
    // A waiting play runs here, in real time, and returns when its last frame is on display.
    const long double per_frame_ms = 1000.0L * d_->device->SlotNum() / d_->device->SlotDen();
    // Each frame is shown here and none is skipped, unlike in Tick; a late one just gets no sleep.
    // Due times count from the start of the play: at 40 ms a slot the third frame is due at 80,
    // and at 50 ms on the clock the thread sleeps 30.
    for (int f = d_->play_from; f <= d_->play_to; ++f) {
        const long double due = d_->Even() ? (f - d_->play_from) * per_frame_ms : d_->StartMs(f) - d_->StartMs(d_->play_from);
        const qint64 now = d_->clock.ElapsedMs();
        if (due > now) QThread::msleep(static_cast<unsigned long>(due - now));
        // Frames of a longer play are painted as they come, since nothing else runs meanwhile;
        // a single frame (a capture's step) is on display in the picture the program reads, and
        // reaches the screen with the next paint.
        const bool several = d_->play_to > d_->play_from;
        const int code = d_->Show(f, several, several);
        if (code != mciErrNone) d_->error = code;
    }
    d_->mode = mpStopped;
    d_->EndPlay(nvSuccessful);
    d_->Refresh();
}

// Works as a toggle: a second call resumes. The notice stays owed while paused and comes when the
// play ends or is broken off.
void TMediaPlayer::Pause()
{
    if (!d_->Open()) {
        d_->error = mciErrNoDevice;
        return;
    }
    if (d_->mode == mpPaused) {
        Resume();
        return;
    }
    if (d_->mode != mpPlaying) return;
    d_->timer.stop();
    // Taken before the sound is paused, while it may still lead the time. Resume restarts the wall
    // clock, which then counts on from this base; without it the length of the pause or the time
    // before it would be lost.
    if (!d_->audio_only) d_->clock_base_ms = d_->ElapsedMs();
    d_->sound.Pause();
    d_->mode = mpPaused;
    d_->Refresh();
}

void TMediaPlayer::Resume()
{
    if (!d_->Open() || d_->mode != mpPaused) return;
    // The mode comes first, because Tick does nothing in any other.
    d_->mode = mpPlaying;
    d_->sound.Resume();
    d_->clock.Start();
    d_->timer.start(0);
    d_->Refresh();
}

void TMediaPlayer::PlaySoundOnly()
{
    // Sound without picture: from where the last play stopped (or a set range) to the end.
    const long double frame_us = 1000.0L * d_->FrameMs();
    auto to_us = [&](std::int64_t v) {
        return static_cast<std::int64_t>(d_->time_format == tfFrames ? v * frame_us : v * 1000.0L);
    };
    const bool ranged = d_->start_set || d_->end_set;
    // Must come before from is read: ending a running sound stores the place it had reached in
    // audio_pos_us, and the new play starts there.
    d_->EndPlay(nvSuperseded);
    std::int64_t from = d_->start_set ? to_us(d_->start_pos) : d_->audio_pos_us;
    // A value of -1 means to the end of the sound, which is why the checks below compare to only
    // when it is not negative.
    const std::int64_t to = d_->end_set ? to_us(d_->end_pos) : -1;
    d_->start_set = d_->end_set = false;
    d_->error = mciErrNone;
    d_->mode = mpStopped;
    if (from < 0 || (to >= 0 && from > to)) {
        d_->error = from < 0 ? mciErrOutOfRange : mciErrBadRange;
        d_->PostNotice(nvFailure);
        d_->Refresh();
        return;
    }
    // A play from n to n, or a waiting one, makes no sound.
    if ((ranged && from == to) || d_->wait) {
        d_->PostNotice(nvSuccessful);
        d_->Refresh();
        return;
    }
    const std::int64_t end = d_->sound.EndUs();
    // A last place at or past the end would play nothing, so it starts over. A set range is taken
    // as given, and an end of 0 gives nothing to compare with.
    if (!ranged && end > 0 && from >= end) from = 0;
    d_->audio_from_us = from;
    if (!d_->sound.Play(from, to)) {
        // The mode was already set to stopped above, so a failed start needs no undoing.
        d_->TellSoundProblem(d_->sound.Problem());
        d_->PostNotice(nvFailure);
        d_->Refresh();
        return;
    }
    d_->mode = mpPlaying;
    d_->play_pending = true;
    d_->timer.start(20);
    d_->Refresh();
}

void TMediaPlayer::Stop()
{
    if (!d_->Open()) {
        d_->error = mciErrNoDevice;
        return;
    }
    d_->Halt(nvAborted);
    d_->error = mciErrNone;
    d_->Refresh();
}

void TMediaPlayer::Next()
{
    if (!d_->Open()) {
        d_->error = mciErrNoDevice;
        return;
    }
    // Goes to the last frame known so far, which may move while the device is still counting. A
    // sound without picture has no frames, so this asks for -1 and ends as out of range.
    d_->Seek(d_->Frames() - 1);
}

void TMediaPlayer::Previous()
{
    if (!d_->Open()) {
        d_->error = mciErrNoDevice;
        return;
    }
    d_->Seek(0);
}

void TMediaPlayer::Step()
{
    if (!d_->Open()) {
        d_->error = mciErrNoDevice;
        return;
    }
    // A negative current frame counts as 0, so the step then goes to frame 1. On the last frame
    // the picture stays and Seek reports out of range.
    d_->Seek(std::max(0, d_->device->CurrentFrame()) + 1);
}

void TMediaPlayer::Back()
{
    if (!d_->Open()) {
        d_->error = mciErrNoDevice;
        return;
    }
    d_->Seek(d_->device->CurrentFrame() - 1);
}

std::int64_t TMediaPlayer::Position() const
{
    if (!d_->Open()) return 0;
    return d_->FromFrames(std::max(0, d_->device->CurrentFrame()));
}

void TMediaPlayer::SetPosition(std::int64_t p)
{
    if (!d_->Open()) {
        d_->error = mciErrNoDevice;
        return;
    }
    const std::int64_t f = d_->ToFrames(p);
    // The clamp keeps the narrowing to int from wrapping a huge position into a valid frame. Both
    // limits still lie outside the file, so Seek shows the nearest frame and reports the fault.
    d_->Seek(static_cast<int>(std::clamp<std::int64_t>(f, -1, INT32_MAX)));
}

std::int64_t TMediaPlayer::Length() const
{
    if (!d_->Open()) {
        // Sets error although the method is const, since only the pointer to Impl is constant.
        d_->error = mciErrNoDevice;
        throw EMCIDeviceError(MCIErrorText(mciErrNoDevice));
    }
    return d_->FromFrames(d_->Frames());
}

// True for a closed player, so a loop that waits for the final length does not hang on it.
bool TMediaPlayer::LengthFinal() const { return !d_->Open() || d_->device->FrameCountFinal(); }

bool TMediaPlayer::WaitForPosition(std::int64_t p, int timeout_ms)
{
    if (!d_->Open()) return false;
    const std::int64_t f = d_->ToFrames(p);
    // A position before the start needs no waiting; one at or past INT32_MAX cannot be a frame
    // number and is refused without a wait.
    if (f < 0) return true;
    if (f >= INT32_MAX) return false;
    return d_->device->WaitForFrame(static_cast<int>(f), timeout_ms);
}

void TMediaPlayer::SetOnLengthFinal(TNotifyEvent f) { d_->on_length_final = std::move(f); }

std::int64_t TMediaPlayer::FrameTimeMs(std::int64_t frame) const
{
    if (!d_->Open() || d_->audio_only) return -1;
    return d_->device->FrameTimeMs(static_cast<int>(std::clamp<std::int64_t>(frame, 0, INT32_MAX)));
}

std::int64_t TMediaPlayer::PictureFrame() const
{
    if (!d_->Open() || d_->audio_only) return -1;
    return d_->device->PictureFrame();
}

std::int64_t TMediaPlayer::DurationMs() const
{
    if (!d_->Open() || d_->audio_only) return -1;
    return d_->device->DurationMs();
}

bool TMediaPlayer::IsKeyFrame(std::int64_t frame) const
{
    if (!d_->Open() || d_->audio_only || frame < 0 || frame >= INT32_MAX) return false;
    return d_->device->IsKeyFrame(static_cast<int>(frame));
}

std::int64_t TMediaPlayer::NextKeyFrame(std::int64_t frame) const
{
    if (!d_->Open() || d_->audio_only || frame >= INT32_MAX) return -1;
    // Anything below -1 becomes -1, the place before frame 0.
    return d_->device->NextKeyFrame(static_cast<int>(std::max<std::int64_t>(frame, -1)));
}

std::int64_t TMediaPlayer::PreviousKeyFrame(std::int64_t frame) const
{
    if (!d_->Open() || d_->audio_only || frame <= 0) return -1;
    return d_->device->PreviousKeyFrame(static_cast<int>(std::min<std::int64_t>(frame, INT32_MAX)));
}

std::int64_t TMediaPlayer::CurrentFrame() const
{
    if (!d_->Open() || d_->audio_only) return -1;
    return d_->device->CurrentFrame();
}

void TMediaPlayer::SetOnFrameShown(TNotifyEvent f) { d_->on_frame_shown = std::move(f); }

void TMediaPlayer::SetSketchSize(int width, int height)
{
    if (d_->Open() && !d_->audio_only) d_->device->SetSketchSize(width, height);
}

// Hands out tightly packed rows. QImage pads each row to a multiple of 4 bytes, so a sketch 30
// pixels wide has 32 bytes a row and one copy of the whole block would shift the lines. On false
// the outputs are untouched.
static bool CopySketch(const QImage& s, std::vector<std::uint8_t>& luma, int& width, int& height)
{
    if (s.isNull() || s.format() != QImage::Format_Grayscale8) return false;
    width = s.width();
    height = s.height();
    luma.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        std::copy_n(s.constScanLine(y), width, luma.data() + static_cast<std::ptrdiff_t>(y) * width);
    return true;
}

bool TMediaPlayer::Sketch(std::vector<std::uint8_t>& luma, int& width, int& height) const
{
    if (!d_->Open() || d_->audio_only) return false;
    return CopySketch(d_->device->Sketch(), luma, width, height);
}
std::int64_t TMediaPlayer::FramesPastEnd() const { return d_->Open() && !d_->audio_only ? d_->device->FramesPastEnd() : 0; }

std::int64_t TMediaPlayer::FramesLeftOut() const { return d_->Open() && !d_->audio_only ? d_->device->FramesLeftOut() : 0; }

TMPModes TMediaPlayer::Mode() const { return d_->Open() ? d_->mode : mpNotReady; }
int TMediaPlayer::Error() const { return d_->error; }
std::string TMediaPlayer::ErrorMessage() const { return MCIErrorText(d_->error); }
bool TMediaPlayer::Wait() const { return d_->wait; }
void TMediaPlayer::SetWait(bool w) { d_->wait = w; }
bool TMediaPlayer::Notify() const { return d_->notify; }
void TMediaPlayer::SetNotify(bool n) { d_->notify = n; }
TMPNotifyValues TMediaPlayer::NotifyValue() const { return d_->notify_value; }
void TMediaPlayer::SetOnNotify(TNotifyEvent f) { d_->on_notify = std::move(f); }

TButtonSet TMediaPlayer::VisibleButtons() const { return d_->visible; }
void TMediaPlayer::SetVisibleButtons(TButtonSet s)
{
    d_->visible = s;
    d_->Refresh();
}
TButtonSet TMediaPlayer::EnabledButtons() const { return d_->enabled; }
void TMediaPlayer::SetEnabledButtons(TButtonSet s)
{
    d_->enabled = s;
    d_->Refresh();
}
bool TMediaPlayer::AutoEnable() const { return d_->auto_enable; }
void TMediaPlayer::SetAutoEnable(bool a)
{
    d_->auto_enable = a;
    d_->Refresh();
}
bool TMediaPlayer::AutoOpen() const { return d_->auto_open; }
void TMediaPlayer::SetAutoOpen(bool a) { d_->auto_open = a; }

// With auto-enable off the set the program gave is used as it is, whatever the state. With it on,
// a closed player offers nothing, and Stop and Pause appear only while there is a play to stop or
// pause. The button bar asks here both when painting and when a click ends.
TButtonSet TMediaPlayer::ActiveButtons() const
{
    if (!Enabled()) return {};
    if (!d_->auto_enable) return d_->enabled;
    if (!d_->Open()) return {};
    switch (d_->mode) {
    case mpPlaying: return {btPause, btStop, btNext, btPrev, btStep, btBack};
    case mpPaused: return {btPlay, btPause, btStop, btNext, btPrev, btStep, btBack};
    default: return {btPlay, btNext, btPrev, btStep, btBack};
    }
}

void TMediaPlayer::ClickButton(TMPBtnType b)
{
    switch (b) {
    case btPlay: Play(); break;
    case btPause: Pause(); break;
    case btStop: Stop(); break;
    case btNext: Next(); break;
    case btPrev: Previous(); break;
    case btStep: Step(); break;
    case btBack: Back(); break;
    case btRecord:
    case btEject: break;   // a video device neither records nor ejects
    }
    d_->Refresh();
}

bool TMediaPlayer::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "VisibleButtons") {
        // Bit i of the parsed set is the i-th of kButtonNames, which SetFromBits turns into the
        // button type of the same number.
        SetVisibleButtons(SetFromBits(v.AsSetOf(kButtonNames)));
        return true;
    }
    if (name == "EnabledButtons") {
        SetEnabledButtons(SetFromBits(v.AsSetOf(kButtonNames)));
        return true;
    }
    if (name == "Display") {
        SetDisplay(ctx.ComponentAs<TWinControl>(v.AsIdent()));
        return true;
    }
    if (name == "AutoEnable") {
        SetAutoEnable(v.AsBool());
        return true;
    }
    if (name == "AutoOpen") {
        SetAutoOpen(v.AsBool());
        // Both this property and FileName try to open, because a layout may give them in either
        // order; the first of the two finds something missing and does nothing.
        OpenIfAuto();
        return true;
    }
    if (name == "AutoRewind" || name == "Shareable") {
        // Accepted so that a layout with these properties loads; the value has no effect.
        v.AsBool();
        return true;
    }
    if (name == "DeviceType") {
        // The place in this list is cast to the enum, so the names have to stay in the enum's
        // order.
        SetDeviceType(static_cast<TMPDeviceTypes>(v.AsEnum({"dtAutoSelect", "dtAVIVideo"})));
        return true;
    }
    if (name == "FileName") {
        SetFileName(v.AsString());
        OpenIfAuto();
        return true;
    }
    return TWinControl::SetLayoutProperty(name, v, ctx);
}

void TMediaPlayer::OpenIfAuto()
{
    // An open player is left alone, so a file name set later by a layout does not replace the
    // running file.
    if (!d_->auto_open || d_->file_name.empty() || d_->Open()) return;
    try {
        Open();
    } catch (const EMCIDeviceError&) {
        // Kept in Error; a window still loads when its video is missing.
    }
}

// The reference points into the device and is good until the player closes; the picture in it
// changes with each frame shown. A closed player gives a lasting null image, so callers test
// isNull().
const QImage& TMediaPlayer::DisplayedPicture() const
{
    static const QImage none;
    return d_->Open() ? d_->device->Picture() : none;
}

QWidget* TMediaPlayer::VideoSurface() const { return d_->surface.data(); }

TCanvas* TMediaPlayer::DisplayCanvas()
{
    // Made once and kept across files. Both sources ask for the picture at the time of use and
    // hold no image, so the canvas follows a new open without being rebuilt.
    if (!d_->display_canvas) {
        d_->display_canvas = std::make_unique<TCanvas>();
        CanvasSetReadSource(d_->display_canvas.get(), [this](QRect r) { return DisplayedPicture().copy(r); });
        CanvasSetImageSource(d_->display_canvas.get(), [this]() -> const QImage* {
            const QImage& pic = DisplayedPicture();
            return pic.isNull() ? nullptr : &pic;
        });
    }
    return d_->display_canvas.get();
}

void TMediaPlayer::BoundsChanged()
{
    TWinControl::BoundsChanged();
    if (d_ && d_->bar) d_->bar->setGeometry(0, 0, Width(), Height());
}

// ---------------------------------------------------------------------------------------------
// TFrameGrabber

TFrameGrabber::TFrameGrabber() : make_(DeviceFactory()) {}
TFrameGrabber::~TFrameGrabber() = default;

void TFrameGrabber::Open(const std::string& file)
{
    // The old device goes first, and the new one is stored only after its open succeeded, so a
    // failure leaves the grabber closed. Unlike the player, a file with sound alone counts as a
    // failure here.
    device_.reset();
    sketching_ = false;
    if (file.empty()) throw EMCIDeviceError(MCIErrorText(mciErrNoFileName));
    std::unique_ptr<mci::MediaDevice> dev = NewDevice(file, dtAutoSelect, make_);
    dev->SetDecoderThreads(threads_);
    const mci::DeviceError e = dev->Open(file);
    if (e != mci::DeviceError::None) throw EMCIDeviceError(MCIErrorText(OpenFailureCode(file, dtAutoSelect, e)));
    // Read accepts the 24-bit RGB layout alone, so the wider screen layout is switched off.
    dev->SetWidePicture(false);
    device_ = std::move(dev);
}

void TFrameGrabber::Close() { device_.reset(); }
bool TFrameGrabber::IsOpen() const { return device_ && device_->IsOpen(); }
std::int64_t TFrameGrabber::Length() const { return IsOpen() ? device_->FrameCount() : 0; }
bool TFrameGrabber::LengthFinal() const { return !IsOpen() || device_->FrameCountFinal(); }

bool TFrameGrabber::WaitForLengthFinal(int timeout_ms)
{
    if (LengthFinal()) return true;
    // Waits for a frame number no real file reaches, so the wait lasts until the count is settled
    // or the time is up. The answer then comes from the count itself, not from the wait's result.
    device_->WaitForFrame(INT32_MAX - 1, timeout_ms);
    return LengthFinal();
}

bool TFrameGrabber::Read(std::int64_t n, TBitmap* out)
{
    // While sketching, the device's picture is not the frame's.
    if (!IsOpen() || sketching_ || n < 0 || n >= Length()) return false;
    const int frame = static_cast<int>(n);
    // Success alone is not enough: the device has to stand on the very frame asked for, or the
    // caller would get a neighbour under the wrong number. The bitmap is not touched before these
    // checks have passed.
    if (device_->ShowFrame(frame) != mci::DeviceError::None || device_->CurrentFrame() != frame) return false;
    const QImage& pic = device_->Picture();
    if (pic.isNull() || pic.format() != QImage::Format_RGB888) return false;
    out->SetPixelFormat(pf24bit);
    out->SetSize(pic.width(), pic.height());
    QImage& to = BitmapImage(out);
    const std::size_t row = static_cast<std::size_t>(pic.width()) * 3;
    // Copied row by row, three bytes a pixel, because the rows of both images may end in padding.
    // BitmapChanged follows the direct writes, which the bitmap cannot notice itself.
    for (int y = 0; y < pic.height(); ++y) std::memcpy(to.scanLine(y), pic.constScanLine(y), row);
    BitmapChanged(out);
    return true;
}

int TFrameGrabber::Width() const { return IsOpen() ? device_->Width() : 0; }
int TFrameGrabber::Height() const { return IsOpen() ? device_->Height() : 0; }

void TFrameGrabber::SetSize(int width, int height)
{
    if (IsOpen()) device_->SetDisplaySize(width, height);
}

std::int64_t TFrameGrabber::FrameTimeMs(std::int64_t n) const
{
    return IsOpen() ? device_->FrameTimeMs(static_cast<int>(std::clamp<std::int64_t>(n, 0, INT32_MAX))) : -1;
}

std::int64_t TFrameGrabber::FrameAtMs(std::int64_t ms) const { return IsOpen() ? device_->FrameAtMs(ms) : 0; }
std::int64_t TFrameGrabber::DurationMs() const { return IsOpen() ? device_->DurationMs() : -1; }

std::int64_t TFrameGrabber::NextKeyFrame(std::int64_t n) const
{
    return IsOpen() ? device_->NextKeyFrame(static_cast<int>(std::clamp<std::int64_t>(n, -1, INT32_MAX - 1))) : -1;
}

void TFrameGrabber::SetSketchSize(int width, int height)
{
    // A width or height of 0 or less ends sketching and makes Read usable again. Open clears the
    // flag too, so the size has to be set anew for each file.
    sketching_ = width > 0 && height > 0;
    if (IsOpen()) device_->SetSketchSize(width, height);
}

bool TFrameGrabber::ReadSketch(std::int64_t n, std::vector<std::uint8_t>& luma, int& width, int& height)
{
    // The counterpart of Read: each refuses while the other's mode is on. The same check of the
    // current frame guards against a sketch of the wrong one.
    if (!IsOpen() || !sketching_ || n < 0 || n >= Length()) return false;
    const int frame = static_cast<int>(n);
    if (device_->ShowFrame(frame) != mci::DeviceError::None || device_->CurrentFrame() != frame) return false;
    return CopySketch(device_->Sketch(), luma, width, height);
}
