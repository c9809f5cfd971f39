// libFuzzer target: the container device and the container facts over arbitrary files. Each
// input is written to one temporary file of this process and opened from there; then the frames
// a user reaches first are shown: the first, the last, one in the middle, one back towards the
// start, and one after a change of the display size.
#include "mci/container_device.h"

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

void Show(mci::ContainerDevice& dev, int n)
{
    const mci::DeviceError e = dev.ShowFrame(n);
    if (e == mci::DeviceError::OutOfRange || e == mci::DeviceError::NotOpen) __builtin_trap();
    if (dev.CurrentFrame() != n) __builtin_trap();
    if (e != mci::DeviceError::None) return;
    const QImage& p = dev.Picture();
    if (p.width() != dev.DisplayWidth() || p.height() != dev.DisplayHeight() || p.format() != QImage::Format_RGB888)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzinput::Make("container_device_fuzz", "framorix_cdfuzz", "");
    mci::SetUpMediaLibraries();
    av_log_set_callback([](void*, int, const char*, va_list) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!fuzzinput::Write(data, size)) return 0;
    mci::ContainerFacts facts;
    if (mci::ReadContainerFacts(fuzzinput::Path(), &facts) == mci::DeviceError::None &&
        ((facts.frames < 0 && !facts.frames_counted_later) || facts.streams < 0 || facts.width < 0 || facts.height < 0))
        __builtin_trap();
    mci::ContainerDevice dev;
    if (dev.Open(fuzzinput::Path()) != mci::DeviceError::None) {
        if (dev.IsOpen() || dev.FrameCount() != 0) __builtin_trap();
        return 0;
    }
    // The first frames are shown while a Matroska table is still read, then the rest.
    const int known = dev.FrameCount();
    if (known <= 0) __builtin_trap();
    Show(dev, 0);
    Show(dev, known - 1);
    while (!dev.FrameCountFinal()) dev.WaitForFrame(dev.FrameCount(), 1000);
    const int n = dev.FrameCount();
    if (n < known) __builtin_trap();
    if (n <= 0) __builtin_trap();   // a device without frames does not open
    if (dev.ShowFrame(n) != mci::DeviceError::OutOfRange || dev.ShowFrame(-1) != mci::DeviceError::OutOfRange)
        __builtin_trap();
    for (int i = 1; i < n; ++i)
        if (dev.FrameTimeMs(i) < dev.FrameTimeMs(i - 1)) __builtin_trap();
    Show(dev, 0);
    Show(dev, n - 1);
    Show(dev, n / 2);
    Show(dev, n / 4);
    const int w = 1 + (size > 0 ? data[size - 1] % 64 : 0);
    const int h = 1 + (size > 1 ? data[size - 2] % 64 : 0);
    dev.SetDisplaySize(w, h);
    Show(dev, n / 2 + 1 < n ? n / 2 + 1 : n - 1);
    return 0;
}
