// libFuzzer target: the video device over arbitrary files. The device opens files by name, so
// each input is written to one temporary .avi file of this process and opened from there; then
// the frames a user reaches first are shown: the first, the last, one in the middle, one back
// towards the start, and a frame after a change of the display size.
#include "mci/video_device.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_input_file.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// What every successful ShowFrame promises: the frame is current, and the picture is the
// display size (or empty while no size is known).
void CheckShown(const mci::VideoDevice& dev, int n, mci::DeviceError e)
{
    if (e == mci::DeviceError::OutOfRange || e == mci::DeviceError::NotOpen) __builtin_trap();
    if (e != mci::DeviceError::None) return;
    if (dev.CurrentFrame() != n) __builtin_trap();
    const QImage& p = dev.Picture();
    if (!p.isNull() && (p.width() != dev.DisplayWidth() || p.height() != dev.DisplayHeight() ||
                        p.format() != QImage::Format_RGB888))
        __builtin_trap();
}

void Show(mci::VideoDevice& dev, int n) { CheckShown(dev, n, dev.ShowFrame(n)); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzinput::Make("video_device_fuzz", "framorix_vdfuzz", ".avi");
    mci::SetUpMediaLibraries();
    // Damaged input makes the decoders complain on every run; that only slows the fuzzer.
    av_log_set_callback([](void*, int, const char*, va_list) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!fuzzinput::Write(data, size)) return 0;
    mci::VideoDevice dev;
    const mci::DeviceError opened = dev.Open(fuzzinput::Path());
    if (opened != mci::DeviceError::None) {
        // On failure nothing stays open.
        if (dev.IsOpen() || dev.FrameCount() != 0) __builtin_trap();
        return 0;
    }
    const int n = dev.FrameCount();
    if (n < 0) __builtin_trap();
    if (dev.ShowFrame(n) != mci::DeviceError::OutOfRange || dev.ShowFrame(-1) != mci::DeviceError::OutOfRange)
        __builtin_trap();
    if (n == 0) return 0;

    Show(dev, 0);
    Show(dev, n - 1);
    Show(dev, n / 2);
    Show(dev, n / 4);
    // A small display size taken from the input, then a frame shown at that size.
    const int w = 1 + (size > 0 ? data[size - 1] % 64 : 0);
    const int h = 1 + (size > 1 ? data[size - 2] % 64 : 0);
    dev.SetDisplaySize(w, h);
    if (!dev.Picture().isNull() && (dev.Picture().width() != w || dev.Picture().height() != h)) __builtin_trap();
    Show(dev, n / 2 + 1 < n ? n / 2 + 1 : n - 1);
    dev.SetDisplaySize(0, 0);
    Show(dev, n / 3);
    return 0;
}
