/*
 * A worker thread sleeps until a frame is asked for, decodes it and queues the answer to the GUI
 * thread. Request and the loop share one slot under mutex_, so a newer request overwrites one not
 * yet taken.
 */
#include "a_prev/full_frame.h"

TFullFrameLoader::TFullFrameLoader(const TCaptureSource& source, TFullFrameEvent onFrame)
    : source_(source), alive_(std::make_shared<bool>(true)), on_frame_(std::move(onFrame))
{
    // Started last, once the members Execute uses are built.
    Start();
}

// Clearing the flag first turns answers still queued into no-ops; the wait then keeps the members
// alive until the thread has left them.
TFullFrameLoader::~TFullFrameLoader()
{
    *alive_ = false;
    Stop();
    WaitFor();
}

void TFullFrameLoader::Request(int index, std::int32_t frame)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        asked_ = true;
        index_ = index;
        frame_ = frame;
    }
    wake_.notify_one();
}

void TFullFrameLoader::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so it cannot fall between the waiting thread's test and its sleep,
        // where the wake-up would be lost.
        Terminate();
    }
    wake_.notify_one();
}

void TFullFrameLoader::Execute()
{
    // A failed open does not end the thread: its reason answers each later request.
    const std::string openFailure = reader_.Open(source_, [this] { return Terminated(); });
    for (;;) {
        int index = -1;
        std::int32_t frame = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return asked_ || Terminated(); });
            if (Terminated())
                return;
            asked_ = false;
            index = index_;
            frame = frame_;
        }
        auto answer = std::make_shared<TFullFrame>();
        answer->index = index;
        // The file may change while the show goes on: each frame is checked against the capture.
        answer->refused = openFailure.empty() ? TFrameReader::FileChange(source_) : openFailure;
        if (answer->refused.empty()) {
            try {
                answer->picture = std::make_unique<TBitmap>();
                if (!reader_.Read(frame, answer->picture.get()))
                    answer->picture.reset();
            } catch (...) {
                // Too large for memory: shown as a frame that does not decode.
                answer->picture.reset();
            }
        }
        Queue([alive = alive_, onFrame = on_frame_, answer] {
            if (*alive)
                onFrame(*answer);
        });
    }
}
