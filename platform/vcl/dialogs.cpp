#include "vcl/dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

#include <memory>

#include "vcl/controls.h"
#include "vcl/dialogs_p.h"
#include "vcl/forms.h"

struct TOpenDialog::Held {
    QPointer<QFileDialog> dialog;
    ~Held() { delete dialog.data(); }
};

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner), held_(std::make_unique<Held>()) {}
TOpenDialog::~TOpenDialog() = default;

namespace {

// The toolkit's dialog reads a typed name with quotes in it as a list of names; a name that is an
// existing file as typed is that file.
class LiteralNameDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QString literal;   // the file the typed name named, when it did

protected:
    void accept() override
    {
        literal.clear();
        if (const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const QString typed = edit->text();
            if (!typed.isEmpty()) {
                const QFileInfo file(QDir::isAbsolutePath(typed) ? typed : directory().filePath(typed));
                if (file.isFile()) {
                    literal = file.absoluteFilePath();
                    QDialog::accept();
                    return;
                }
            }
        }
        QFileDialog::accept();
    }
};

} // namespace

std::string TOpenDialog::ToolkitFilter(const std::string& filter)
{
    // "Text|patterns|Text|patterns" becomes "Text (patterns);;Text (patterns)".
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::string out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string label = parts[i];
        // The toolkit reads the patterns from the last parentheses: keep only ours there.
        if (!label.empty() && label.back() == ')') {
            const std::size_t open = label.rfind('(');
            if (open != std::string::npos)
                label = label.substr(0, open);
        }
        while (!label.empty() && label.back() == ' ')
            label.pop_back();
        std::string patterns;
        std::size_t p = 0;
        const std::string& masks = parts[i + 1];
        for (;;) {
            const std::size_t semi = masks.find(';', p);
            std::string pat = masks.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
            while (!pat.empty() && pat.front() == ' ')
                pat.erase(pat.begin());
            while (!pat.empty() && pat.back() == ' ')
                pat.pop_back();
            if (!pat.empty())
                patterns += (patterns.empty() ? "" : " ") + pat;
            if (semi == std::string::npos)
                break;
            p = semi + 1;
        }
        if (patterns.empty())
            patterns.assign(1, '*');
        if (!out.empty())
            out += ";;";
        out += (label.empty() ? patterns : label) + " (" + patterns + ")";
    }
    return out;
}

bool TOpenDialog::Execute()
{
    QWidget* owner = QApplication::activeWindow();
    // The toolkit's dialog takes milliseconds to go (it writes its own settings file, syncing it
    // twice, and stops its folder watcher, where the kernel waits out a grace period): with an
    // owner it stays, hidden, until the next one is asked for, so that the chosen file comes on
    // show, and plays, without waiting for it.
    // A completion list or a menu is no owner: the window it belongs to is. The last dialog may
    // still count as the active window (or its completion list may) until its hiding is taken
    // in; it goes now, and the new one belongs to the last one's owner.
    while (owner != nullptr && (owner->windowType() == Qt::Popup || owner->windowType() == Qt::ToolTip))
        owner = owner->parentWidget() != nullptr ? owner->parentWidget()->window() : nullptr;
    if (QFileDialog* last = held_->dialog.data()) {
        for (QObject* o = owner; o != nullptr; o = o->parent())
            if (o == last) {
                owner = nullptr;
                break;
            }
        if (owner == nullptr)
            owner = last->parentWidget();
        delete last;
    }
    // However Execute returns, the dialog is kept hidden or, without an owner, goes.
    const auto keep_or_delete = [this, owner](LiteralNameDialog* d) {
        if (owner == nullptr) {
            delete d;
            return;
        }
        // Its name box's completion list is a window of its own, which would stay on show and
        // take the next click.
        if (const auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            if (const QCompleter* c = edit->completer(); c != nullptr && c->popup() != nullptr)
                c->popup()->hide();
        held_->dialog = d;
    };
    std::unique_ptr<LiteralNameDialog, decltype(keep_or_delete)> shown(
        new LiteralNameDialog(owner, QString::fromStdString(title_.empty() ? std::string("Open") : title_)), keep_or_delete);
    LiteralNameDialog& dlg = *shown;
    // The toolkit's own dialog: the same on every desktop, and reachable by tests.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(options_.Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                    : options_.Contains(ofFileMustExist) ? QFileDialog::ExistingFile
                                                         : QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::ReadOnly, false);
    dlg.setSizeGripEnabled(options_.Contains(ofEnableSizing));
    if (!filter_.empty()) {
        const QStringList filters = QString::fromStdString(ToolkitFilter(filter_)).split(QStringLiteral(";;"));
        dlg.setNameFilters(filters);
        if (filter_index_ >= 1 && filter_index_ <= filters.size())
            dlg.selectNameFilter(filters.at(filter_index_ - 1));
    }
    if (!default_ext_.empty())
        dlg.setDefaultSuffix(QString::fromStdString(default_ext_));
    // The dialog starts in InitialDir, else in the folder of the last file; the name box starts
    // empty (a name put there would race the folder's loading in the toolkit's dialog).
    if (!initial_dir_.empty())
        dlg.setDirectory(QString::fromStdString(initial_dir_));
    else if (!file_name_.empty())
        dlg.setDirectory(QFileInfo(QString::fromStdString(file_name_)).absolutePath());
    if (Application != nullptr)
        Application->EnterModal();
    const int r = dlg.exec();
    if (Application != nullptr)
        Application->LeaveModal();
    if (r != QDialog::Accepted || (dlg.literal.isEmpty() && dlg.selectedFiles().isEmpty()))
        return false;
    file_name_ = (dlg.literal.isEmpty() ? dlg.selectedFiles().first() : dlg.literal).toStdString();
    const QStringList filters = dlg.nameFilters();
    const int fi = static_cast<int>(filters.indexOf(dlg.selectedNameFilter()));
    if (fi >= 0)
        filter_index_ = fi + 1;
    return true;
}

bool TOpenDialog::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx)
{
    if (name == "Filter")
        SetFilter(v.AsString());
    else if (name == "FilterIndex")
        SetFilterIndex(v.AsInt());
    else if (name == "InitialDir")
        SetInitialDir(v.AsString());
    else if (name == "FileName")
        SetFileName(v.AsString());
    else if (name == "Title")
        SetTitle(v.AsString());
    else if (name == "DefaultExt")
        SetDefaultExt(v.AsString());
    else if (name == "Options") {
        static const std::vector<std::string> names = {
            "ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp", "ofNoValidate",
            "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist", "ofFileMustExist", "ofCreatePrompt",
            "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate", "ofNoNetworkButton", "ofNoLongNames",
            "ofOldStyleDialog", "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing"};
        const std::uint32_t bits = v.AsSetOf(names);
        TOpenOptions o;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (bits & (1u << i))
                o.Include(static_cast<TOpenOption>(i));
        SetOptions(o);
    } else
        return TComponent::SetLayoutProperty(name, v, ctx);
    return true;
}

namespace {

QString Caption()
{
    return QString::fromStdString(Application != nullptr ? Application->Title() : std::string());
}

} // namespace

void ShowMessage(const std::string& msg)
{
    QMessageBox box(QMessageBox::NoIcon, Caption(), QString::fromStdString(msg), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

QMessageBox::Icon MessageBoxIcon(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int)
{
    const QMessageBox::Icon icon = MessageBoxIcon(type);
    struct Map {
        TMsgDlgBtn b;
        QMessageBox::StandardButton q;
        int result;
    };
    static const Map map[] = {
        {mbYes, QMessageBox::Yes, mrYes}, {mbNo, QMessageBox::No, mrNo}, {mbOK, QMessageBox::Ok, mrOk},
        {mbCancel, QMessageBox::Cancel, mrCancel}, {mbAbort, QMessageBox::Abort, mrAbort},
        {mbRetry, QMessageBox::Retry, mrRetry}, {mbIgnore, QMessageBox::Ignore, mrIgnore},
        {mbAll, QMessageBox::YesToAll, mrAll}, {mbNoToAll, QMessageBox::NoToAll, mrNo},
        {mbYesToAll, QMessageBox::YesToAll, mrYes}, {mbHelp, QMessageBox::Help, mrNone}};
    QMessageBox::StandardButtons qb;
    for (const Map& m : map)
        if (buttons.Contains(m.b))
            qb |= m.q;
    if (qb == QMessageBox::NoButton)
        qb = QMessageBox::Ok;
    QMessageBox box(icon, Caption(), QString::fromStdString(msg), qb, QApplication::activeWindow());
    const int r = box.exec();
    for (const Map& m : map)
        if (r == m.q)
            return m.result;
    return mrCancel;
}
