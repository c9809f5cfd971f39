// The sampled frames decoded again at the video's own size for the preview, beside the GUI
// thread: one reader on the captured file, opened when the loader starts and kept until it
// ends. Only the latest request is decoded; its answer comes on the GUI thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "a_export/a_export.h"
#include "vcl/graphics.h"
#include "vcl/threads.h"

struct TFullFrame {
    int index = -1;                    // the frame store's index asked for
    std::unique_ptr<TBitmap> picture;  // nullptr when the frame does not decode
    std::string refused;               // why the file cannot be read again ("" when it can)
};
using TFullFrameEvent = std::function<void(TFullFrame&)>;

class TFullFrameLoader : public TThread {
public:
    // Starts at once and opens `source`; `onFrame` runs on the GUI thread for each answer, never
    // after the loader is gone.
    TFullFrameLoader(const TCaptureSource& source, TFullFrameEvent onFrame);
    ~TFullFrameLoader() override;

    // Frame `frame` of the video for store index `index`; replaces a request not yet begun.
    void Request(int index, std::int32_t frame);
    // Ends the work as soon as it can, without waiting for it.
    void Stop();

protected:
    void Execute() override;

private:
    TCaptureSource source_;
    TFrameReader reader_;           // made here, used by the thread alone
    std::shared_ptr<bool> alive_;   // read and cleared on the GUI thread only
    TFullFrameEvent on_frame_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool asked_ = false;
    int index_ = -1;
    std::int32_t frame_ = 0;
};
