// The application object: the windows it owns, the event loop, exceptions.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "vcl/controls.h"
#include "vcl/form.h"
#include "vcl/screen.h"

using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

class TApplication : public TComponent {
public:
    TApplication();
    // Destroys the windows it owns, the last created first.
    ~TApplication() override;

    void Initialize() {}
    // ref = new T(this), then ref->InitializeForm(); on a throw the window is deleted, ref set to
    // nullptr and the error passed on. The first window made this way becomes MainForm.
    template <typename T>
    void CreateForm(T*& ref)
    {
        ref = new T(this);
        try {
            ref->InitializeForm();
        } catch (...) {
            T* failed = ref;
            ref = nullptr;
            delete failed;
            throw;
        }
        if (main_form_ == nullptr)
            main_form_ = ref;
    }

    // Handles every pending event (posted releases included), then returns.
    void ProcessMessages();
    // Shows the main window and runs the event loop until it is closed or Terminate is called;
    // returns at once without a main window.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }

    TForm* MainForm() const { return main_form_; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& t);
    // Full path of the program's executable file.
    std::string ExeName() const;

    // OnException when set, otherwise ShowException.
    void HandleException(const std::exception& e, TObject* sender = nullptr);
    void HandleUnknownException(TObject* sender = nullptr);
    // A message box with the error's message, captioned with Title.
    void ShowException(const std::exception& e);
    void SetOnException(TExceptionEvent f) { on_exception_ = std::move(f); }
    const TExceptionEvent& OnException() const { return on_exception_; }

    bool ShowHint() const { return show_hint_; }
    void SetShowHint(bool v) { show_hint_ = v; }
    int ModalLevel() const { return modal_level_; }

    // Platform-internal.
    void RegisterForm(TForm* f);
    void UnregisterForm(TForm* f);
    bool FormExists(const TForm* f) const;
    const std::vector<TForm*>& AllForms() const { return forms_; }
    void PostRelease(TForm* f);
    void EnterModal() { ++modal_level_; }
    void LeaveModal() { --modal_level_; }
    void SetArgv0(const std::string& argv0);

private:
    TForm* main_form_ = nullptr;
    std::string title_;
    std::string argv0_;
    bool terminated_ = false;
    bool running_ = false;
    bool show_hint_ = true;
    int modal_level_ = 0;
    TExceptionEvent on_exception_;
    std::vector<TForm*> forms_;
    void* loop_ = nullptr;   // the running QEventLoop
    void* release_receiver_ = nullptr;
    std::vector<void*> modal_loops_;
    friend class TForm;
};
extern TApplication* Application;

// The default title for an executable path: the file name without folder and without
// everything from its first dot, first letter in upper case, every later letter in lower case.
std::string ApplicationTitleFromPath(const std::string& exePath);

// Owns the toolkit's application object and the global Application and Screen for the life of
// the program. Only argv[0] reaches the toolkit: the program takes no arguments (the toolkit's
// own environment, QT_QPA_PLATFORM for one, still applies).
class TApplicationHost {
public:
    TApplicationHost(int argc, char* argv[]);
    ~TApplicationHost();
    TApplicationHost(const TApplicationHost&) = delete;
    TApplicationHost& operator=(const TApplicationHost&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The toolkit for drawing with no display (pictures and their text, for the command line): it
// never connects to a display, whatever the environment names, shows nothing and prints none of
// the toolkit's messages. There is no Application or Screen meanwhile.
class TGraphicsHost {
public:
    TGraphicsHost();
    ~TGraphicsHost();
    TGraphicsHost(const TGraphicsHost&) = delete;
    TGraphicsHost& operator=(const TGraphicsHost&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Runs f; an exception goes to Application->HandleException instead of further up.
void SafeCall(const std::function<void()>& f, TObject* sender = nullptr);
