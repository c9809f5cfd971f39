/*
 * Step drives a progress window from inside the job's own loop: it returns quietly during the
 * delay, then shows the window, and afterwards refreshes it at intervals. Each refresh also pumps
 * messages, which is how a click on Cancel gets through while the job holds the thread. The click
 * sets a flag on the window, and Step copies it into the run. The window is made once and kept for
 * later runs.
 */
#include "a_progress/a_progress.h"

#include "vcl/sysutils.h"
#include "vcl/taskwindows.h"

Tfrm_progress* frm_progress = nullptr;
int progress_delay = 500;
int progress_input_interval = 50;

Tfrm_progress::Tfrm_progress(TComponent* AOwner) : TForm(AOwner, "TFRM_PROGRESS")
{
    BindComponent("lbl_count", lbl_count);
    BindComponent("pb_progress", pb_progress);
    BindComponent("btn_cancel", btn_cancel);
    BindEvent("btn_cancelClick", this, &Tfrm_progress::btn_cancelClick);
    BindEvent("FormCloseQuery", this, &Tfrm_progress::FormCloseQuery);
}

void Tfrm_progress::btn_cancelClick(TObject*)
{
    cancelled = true;
    btn_cancel->SetEnabled(false);
}

void Tfrm_progress::FormCloseQuery(TObject* Sender, bool& CanClose)
{
    // Closing the window is cancelling the job; the job takes the window away itself.
    btn_cancelClick(Sender);
    CanClose = false;
}

// A negative total becomes 0, which stands for an unknown total.
TProgressRun::TProgressRun(const std::string& caption, const std::string& counting, int total)
    : caption_(caption), counting_(counting), total_(total > 0 ? total : 0), start_(Clock::now()), last_input_(start_)
{
}

TProgressRun::~TProgressRun() { Close(); }

void TProgressRun::Close()
{
    if (shown_ && frm_progress != nullptr)
        EndModalShow(frm_progress);
    shown_ = false;
    // From here on Step neither shows the window again nor stops the job, unless it was cancelled
    // before.
    closed_ = true;
}

void TProgressRun::Show(int done)
{
    if (frm_progress == nullptr)
        frm_progress = NewForm<Tfrm_progress>(Application);
    // The window may carry the cancelled state of an earlier run.
    frm_progress->cancelled = false;
    frm_progress->btn_cancel->SetEnabled(true);
    frm_progress->SetCaption(caption_);
    frm_progress->pb_progress->SetMin(0);
    frm_progress->pb_progress->SetMax(total_);
    frm_progress->pb_progress->SetPosition(done);
    BeginModalShow(frm_progress);
    shown_ = true;
}

bool TProgressRun::Step(int done)
{
    if (cancelled_)
        return false;
    if (closed_)
        return true;
    const Clock::time_point now = Clock::now();
    if (!shown_) {
        // With a delay of 500, a step at 499 ms returns here and one at 500 ms shows the window.
        if (now - start_ < std::chrono::milliseconds(progress_delay))
            return true;
        Show(done);
    } else if (now - last_input_ < std::chrono::milliseconds(progress_input_interval)) {
        return true;
    }
    // A job that cannot know its total counts without one.
    frm_progress->lbl_count->SetCaption(counting_ + IntToStr(done) + (total_ > 0 ? " of " + IntToStr(total_) : std::string()));
    frm_progress->pb_progress->SetPosition(done);
    Application->ProcessMessages();
    // The clock is read again because handling messages may take long; the interval counts from
    // its end.
    last_input_ = Clock::now();
    cancelled_ = frm_progress->cancelled;
    return !cancelled_;
}
