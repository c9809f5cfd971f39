// The progress window of a long job (a capture, saving frames): how far it has come, and Cancel.
#pragma once

#include <chrono>
#include <string>

#include "vcl/forms.h"
#include "vcl/progressbar.h"
#include "vcl/stdctrls.h"

class Tfrm_progress : public TForm {
public:
    explicit Tfrm_progress(TComponent* AOwner);

    TLabel* lbl_count = nullptr;
    TProgressBar* pb_progress = nullptr;
    TButton* btn_cancel = nullptr;

    void btn_cancelClick(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);

    bool cancelled = false;
};

extern Tfrm_progress* frm_progress;

// Milliseconds a job runs before its progress window shows (tests set it to 0).
extern int progress_delay;
// The shortest time in milliseconds between two hand-overs of input to the progress window.
extern int progress_input_interval;

// One job's use of the progress window: call Step after each unit of work; the window shows once
// the job has run for progress_delay, modal, and gets its input at most every
// progress_input_interval. The window goes with this object.
class TProgressRun {
public:
    // `counting` is the label's text before the numbers: "Pictures taken: " gives
    // "Pictures taken: 3 of 34" (with a total of 0: "Pictures taken: 3").
    TProgressRun(const std::string& caption, const std::string& counting, int total);
    ~TProgressRun();
    TProgressRun(const TProgressRun&) = delete;
    TProgressRun& operator=(const TProgressRun&) = delete;

    // `done` units are finished; false once the user has cancelled.
    bool Step(int done);
    bool Cancelled() const { return cancelled_; }
    // Takes the window away now (before the job's results are shown).
    void Close();
    bool Shown() const { return shown_; }

private:
    using Clock = std::chrono::steady_clock;
    void Show(int done);
    std::string caption_;
    std::string counting_;
    int total_;
    Clock::time_point start_;
    Clock::time_point last_input_;
    bool shown_ = false;
    bool closed_ = false;
    bool cancelled_ = false;
};
