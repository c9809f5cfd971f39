// The application object and its host.
#include "vcl/application.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QMessageBox>

#include "vcl/forms.h"
#include "vcl/sysutils.h"

TApplication* Application = nullptr;

void SafeCall(const std::function<void()>& f, TObject* sender)
{
    try {
        f();
    } catch (const std::exception& e) {
        if (Application != nullptr)
            Application->HandleException(e, sender);
        else
            std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        if (Application != nullptr)
            Application->HandleUnknownException(sender);
        else
            std::fprintf(stderr, "Unknown exception\n");
    }
}

namespace {

class ReleaseEvent : public QEvent {
public:
    static QEvent::Type Kind()
    {
        // Registered on the first call and kept, so sender and receiver compare the same number.
        static const int t = QEvent::registerEventType();
        return static_cast<QEvent::Type>(t);
    }
    explicit ReleaseEvent(TForm* f) : QEvent(Kind()), form(f) {}
    TForm* form;
};

class ReleaseReceiver : public QObject {
protected:
    void customEvent(QEvent* e) override
    {
        if (e->type() != ReleaseEvent::Kind())
            return;
        TForm* f = static_cast<ReleaseEvent*>(e)->form;
        // The event carries a bare pointer, so the form is looked up by address before it is
        // touched; one unregistered since the posting is ignored.
        if (Application == nullptr || !Application->FormExists(f))
            return;
        // If BeforeDestruction throws, the error is reported and the form is not deleted.
        SafeCall([f] {
            f->BeforeDestruction();
            delete f;
        });
    }
};

} // namespace

// "/opt/tools/myApp.v2.bin" gives "Myapp"; a name that starts with a dot gives an empty title.
std::string ApplicationTitleFromPath(const std::string& exePath)
{
    std::string name = exePath;
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        name = name.substr(0, dot);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Bytes of multi-byte UTF-8 characters stay as they are; changing one alone would break
        // the character.
        if (c >= 0x80)
            continue;
        name[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return name;
}

TApplication::TApplication() : TComponent(nullptr)
{
    if (Application == nullptr)
        Application = this;
    new TScreen(this);
    release_receiver_ = new ReleaseReceiver();
    // argv0_ is still empty here, so without a known executable path the title stays empty until
    // SetArgv0.
    title_ = ApplicationTitleFromPath(ExeName());
    const QString icon = QStringLiteral(":/res/ICON/MAINICON");
    if (qApp != nullptr && QFile::exists(icon))
        QApplication::setWindowIcon(QIcon(icon));
}

TApplication::~TApplication()
{
    // The windows go first, the last created first, while the application is still whole.
    while (ComponentCount() > 0) {
        TComponent* c = Components(ComponentCount() - 1);
        if (c == Screen)
            break;
        c->BeforeDestruction();
        // BeforeDestruction can run code that removes the component itself, so c is deleted only
        // if it is still the last one.
        if (ComponentCount() > 0 && Components(ComponentCount() - 1) == c)
            delete c;
    }
    if (Screen != nullptr && Screen->Owner() == this) {
        TScreen* s = Screen;
        // Cleared before the delete, so code run by the destructor finds no half-destroyed screen.
        Screen = nullptr;
        delete s;
    }
    // Goes after the windows, which may still post releases while they close; Qt drops events
    // still queued for it.
    delete static_cast<ReleaseReceiver*>(release_receiver_);
    release_receiver_ = nullptr;
    if (Application == this)
        Application = nullptr;
}

void TApplication::ProcessMessages()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Delivers what the handlers just run have posted, such as a form's release.
    QCoreApplication::sendPostedEvents();
}

void TApplication::Run()
{
    if (main_form_ == nullptr || terminated_)
        return;
    main_form_->Show();
    QEventLoop loop;
    loop_ = &loop;
    running_ = true;
    // Show can run handlers that terminate or destroy the main form. A quit sent before exec has
    // no effect, so the loop must not be entered then.
    if (!terminated_ && main_form_ != nullptr)
        loop.exec();
    running_ = false;
    loop_ = nullptr;
}

void TApplication::Terminate()
{
    terminated_ = true;
    // Modal loops run nested inside the main one; unless they quit too, Run could not return.
    for (void* l : modal_loops_)
        static_cast<QEventLoop*>(l)->quit();
    if (loop_ != nullptr)
        static_cast<QEventLoop*>(loop_)->quit();
}

void TApplication::SetTitle(const std::string& t)
{
    title_ = t;
}

std::string TApplication::ExeName() const
{
    std::string exe = ExeFileName();
    if (exe.empty())
        exe = argv0_;
    return exe;
}

void TApplication::SetArgv0(const std::string& argv0)
{
    argv0_ = argv0;
    if (ExeFileName().empty())
        title_ = ApplicationTitleFromPath(argv0);
}

void TApplication::HandleException(const std::exception& e, TObject* sender)
{
    if (on_exception_) {
        try {
            // An exception from the handler ends here on stderr; passing it to HandleException
            // again could recurse without end.
            on_exception_(sender != nullptr ? sender : this, e);
        } catch (const std::exception& inner) {
            std::fprintf(stderr, "%s\n", inner.what());
        } catch (...) {
            std::fprintf(stderr, "Unknown exception in the exception handler\n");
        }
        return;
    }
    ShowException(e);
}

void TApplication::HandleUnknownException(TObject* sender)
{
    HandleException(Exception("Unknown exception"), sender);
}

void TApplication::ShowException(const std::exception& e)
{
    std::string msg = e.what();
    // "Cannot open file" is shown as "Cannot open file."; an empty message stays empty.
    if (!msg.empty() && msg.back() != '.')
        msg += '.';
    if (qApp == nullptr) {
        std::fprintf(stderr, "%s\n", msg.c_str());
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_), QString::fromStdString(msg), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void TApplication::RegisterForm(TForm* f)
{
    forms_.push_back(f);
}

void TApplication::UnregisterForm(TForm* f)
{
    forms_.erase(std::remove(forms_.begin(), forms_.end(), f), forms_.end());
    // Losing the main form ends the program, whichever way the form was destroyed.
    if (main_form_ == f) {
        main_form_ = nullptr;
        Terminate();
    }
}

bool TApplication::FormExists(const TForm* f) const
{
    return std::find(forms_.begin(), forms_.end(), f) != forms_.end();
}

void TApplication::PostRelease(TForm* f)
{
    // Queued, so a form can ask for its release from one of its own handlers and is deleted only
    // after a later event delivery. Qt owns the event from here on.
    QCoreApplication::postEvent(static_cast<QObject*>(release_receiver_), new ReleaseEvent(f));
}

// ---------------------------------------------------------------------------------------------
// TApplicationHost

struct TApplicationHost::Impl {
    std::string arg0;
    int argc = 1;
    char* argv[2] = {nullptr, nullptr};
    // QApplication keeps references to argc and argv, so they must outlive it; declared last, it
    // is destroyed first.
    std::unique_ptr<QApplication> app;
};

TApplicationHost::TApplicationHost(int argc, char* argv[]) : impl_(std::make_unique<Impl>())
{
    impl_->arg0 = (argc > 0 && argv != nullptr && argv[0] != nullptr) ? argv[0] : "framorix";
    impl_->argv[0] = impl_->arg0.data();
    impl_->app = std::make_unique<QApplication>(impl_->argc, impl_->argv);
    // Closing the last window does not end the loop; Terminate does, also when the main form is
    // unregistered.
    QApplication::setQuitOnLastWindowClosed(false);
    // Made after QApplication, which its icon and windows need. The constructor stores it in the
    // global Application, where the destructor finds it.
    auto* app = new TApplication();
    app->SetArgv0(impl_->arg0);
}

struct TGraphicsHost::Impl {
    int argc = 3;
    char arg0[9] = "framorix";
    char arg1[10] = "-platform";
    char arg2[10] = "offscreen";
    // Points into this same object, so an Impl must stay where it was made.
    char* argv[4] = {arg0, arg1, arg2, nullptr};
    std::unique_ptr<QGuiApplication> app;
};

TGraphicsHost::TGraphicsHost() : impl_(std::make_unique<Impl>())
{
    // Within a program that has the toolkit already, that one serves.
    if (QCoreApplication::instance() != nullptr)
        return;
    // Installed before the toolkit starts, so its startup messages are swallowed too.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // The platform named on the command line outranks the environment's.
    impl_->app = std::make_unique<QGuiApplication>(impl_->argc, impl_->argv);
}

TGraphicsHost::~TGraphicsHost()
{
    // Without an application of its own this host installed no message handler either, so the
    // surrounding program's toolkit is left alone.
    if (!impl_->app)
        return;
    impl_->app.reset();
    qInstallMessageHandler(nullptr);
}

TApplicationHost::~TApplicationHost()
{
    // Windows and screen must go while QApplication still exists, so the order of these steps
    // matters.
    delete Application;
    Application = nullptr;
    impl_->app.reset();
}
