// The dialogs for writing: file name to save under, folder to save into, and message boxes with
// buttons of our own wording.
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "vcl/controls.h"
#include "vcl/dialogs.h"
#include "vcl/dialogs_p.h"
#include "vcl/forms.h"

namespace {

// Runs the dialog between EnterModal() and LeaveModal(), which must stay paired, and returns the
// dialog's result code.
int RunModal(QDialog& dlg)
{
    if (Application != nullptr)
        Application->EnterModal();
    const int r = dlg.exec();
    if (Application != nullptr)
        Application->LeaveModal();
    return r;
}

} // namespace

TSaveDialog::TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

// Fills a QFileDialog from the properties, runs it, and writes the file name and filter index back
// only when the user accepts. Cancelling returns false with both as they were.
bool TSaveDialog::Execute()
{
    QFileDialog dlg(QApplication::activeWindow(), QString::fromStdString(Title().empty() ? std::string("Save As") : Title()));
    // The code below looks up the name box and the file model inside the dialog; a native dialog
    // would not have those child objects.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // We ask about an existing file ourselves, with our own choices.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    dlg.setSizeGripEnabled(Options().Contains(ofEnableSizing));
    if (!Filter().empty()) {
        const QStringList filters = QString::fromStdString(ToolkitFilter(Filter())).split(QStringLiteral(";;"));
        dlg.setNameFilters(filters);
        // FilterIndex counts from 1, the list from 0: index 2 selects filters.at(1). An index out
        // of range leaves the dialog's own choice.
        if (FilterIndex() >= 1 && FilterIndex() <= filters.size())
            dlg.selectNameFilter(filters.at(FilterIndex() - 1));
    }
    if (!DefaultExt().empty())
        dlg.setDefaultSuffix(QString::fromStdString(DefaultExt()));
    const QFileInfo name(QString::fromStdString(FileName()));
    // InitialDir wins over the folder part of FileName.
    if (!InitialDir().empty())
        dlg.setDirectory(QString::fromStdString(InitialDir()));
    else if (!FileName().empty())
        dlg.setDirectory(name.absolutePath());
    // The proposed name goes into the name box once the folder's listing has arrived, and only
    // if nothing was typed meanwhile: a name given earlier is selected again by the listing's
    // arrival, over what the user typed.
    if (!FileName().empty()) {
        auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* model = dlg.findChild<QFileSystemModel*>();
        const QString proposed = name.fileName();
        if (edit != nullptr && model != nullptr) {
            QPointer<QLineEdit> guard(edit);
            // The flag is shared because the lambda captures by value, and directoryLoaded comes
            // again for each folder the user opens. Only the first arrival may propose the name;
            // after that an emptied box stays empty.
            auto done = std::make_shared<bool>(false);
            // With edit as the context object, the connection ends when the name box is destroyed.
            QObject::connect(model, &QFileSystemModel::directoryLoaded, edit, [guard, proposed, done](const QString&) {
                if (*done || !guard)
                    return;
                *done = true;
                if (guard->text().isEmpty())
                    guard->setText(proposed);
            });
        }
    }
    if (RunModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    // The name in the box is the one the user meant, taken literally: the list's selection can
    // still hold a file the box named before.
    QString chosen = dlg.selectedFiles().first();
    if (auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); edit != nullptr && !edit->text().isEmpty()) {
        const QString typed = edit->text();
        if (QFileInfo(typed).isAbsolute())
            chosen = typed;
        else if (!chosen.endsWith(QLatin1Char('/') + typed))
            chosen = dlg.directory().absoluteFilePath(typed);
        // Rebuilding the path from the typed text drops a suffix the dialog had added, so it is
        // put back here: report with extension txt becomes report.txt. A name such as data.v2
        // already has a suffix and is kept.
        if (!DefaultExt().empty() && QFileInfo(chosen).suffix().isEmpty())
            chosen += QLatin1Char('.') + QString::fromStdString(DefaultExt());
    }
    SetFileName(QDir::cleanPath(chosen).toStdString());
    // Turns the list position back into an index from 1. Without filters the search gives -1 and
    // FilterIndex stays.
    const int fi = static_cast<int>(dlg.nameFilters().indexOf(dlg.selectedNameFilter()));
    if (fi >= 0)
        SetFilterIndex(fi + 1);
    return true;
}

// The directory parameter is both input and output: it is the starting folder if not empty,
// otherwise root is. Root only sets where browsing starts and does not confine it. On false,
// directory is unchanged.
bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory)
{
    QFileDialog dlg(QApplication::activeWindow(), QString::fromStdString(caption));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    const std::string start = !directory.empty() ? directory : root;
    if (!start.empty())
        dlg.setDirectory(QString::fromStdString(start));
    if (RunModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    const QString chosen = dlg.selectedFiles().first();
    // A name that is not an existing folder counts as no choice.
    if (!QFileInfo(chosen).isDir())
        return false;
    directory = QDir::cleanPath(chosen).toStdString();
    return true;
}

// Shows the message with one button for each entry, in modal state, and maps the clicked button
// back to its mr value. An empty list gives a single OK button and the result mrOk.
int MessageDlgCaptions(const std::string& msg, TMsgDlgType type, const std::vector<TMsgDlgCaption>& buttons)
{
    const QMessageBox::Icon icon = MessageBoxIcon(type);
    auto resultOf = [](TMsgDlgBtn b) {
        switch (b) {
        case mbYes: return mrYes;
        case mbNo: return mrNo;
        case mbOK: return mrOk;
        case mbCancel: return mrCancel;
        case mbAbort: return mrAbort;
        case mbRetry: return mrRetry;
        case mbIgnore: return mrIgnore;
        // Several buttons share a result: mbAll and mbYesToAll both give mrAll, and mbNoToAll
        // gives the same mrNo as mbNo, so a caller cannot tell these apart.
        case mbAll:
        case mbYesToAll: return mrAll;
        case mbNoToAll: return mrNo;
        default: return mrNone;
        }
    };
    QMessageBox box(icon, QString::fromStdString(Application != nullptr ? Application->Title() : std::string()),
                    QString::fromStdString(msg), QMessageBox::NoButton, QApplication::activeWindow());
    std::vector<std::pair<QAbstractButton*, int>> made;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const TMsgDlgCaption& b = buttons[i];
        const QMessageBox::ButtonRole role = b.button == mbCancel ? QMessageBox::RejectRole
                                             : b.button == mbNo   ? QMessageBox::NoRole
                                                                  : QMessageBox::AcceptRole;
        QPushButton* pb = box.addButton(QString::fromStdString(b.caption), role);
        // The first entry is the default button, so the order of the list decides what Enter does.
        if (i == 0)
            box.setDefaultButton(pb);
        // Escape and the window's close button then act as a click on this one.
        if (b.button == mbCancel)
            box.setEscapeButton(pb);
        made.emplace_back(pb, resultOf(b.button));
    }
    if (made.empty())
        box.addButton(QMessageBox::Ok);
    if (Application != nullptr)
        Application->EnterModal();
    box.exec();
    if (Application != nullptr)
        Application->LeaveModal();
    for (const auto& [button, result] : made)
        if (box.clickedButton() == button)
            return result;
    // Reached when no listed button was clicked, which counts as cancelling unless the list was
    // empty.
    return made.empty() ? mrOk : mrCancel;
}

namespace {

// Refers to the notice now open, if there is one. The QPointer turns null by itself when the box
// is deleted after the user closes it.
QPointer<QMessageBox>& NoticeBox()
{
    static QPointer<QMessageBox> box;
    return box;
}

} // namespace

void CloseNotice()
{
    if (QMessageBox* old = NoticeBox().data()) {
        // Cleared before close(), so code that runs during closing already finds no current
        // notice.
        NoticeBox() = nullptr;
        old->close();
        old->deleteLater();
    }
}

// Shows a message without waiting for an answer. At most one notice is current, as an earlier one
// is closed first. Types other than warning and error get the information icon.
void ShowNotice(const std::string& msg, TMsgDlgType type)
{
    CloseNotice();
    QMessageBox::Icon icon = type == mtWarning ? QMessageBox::Warning
                             : type == mtError ? QMessageBox::Critical
                                               : QMessageBox::Information;
    // Allocated on the heap because the box outlives this call; WA_DeleteOnClose frees it when it
    // is closed.
    auto* box = new QMessageBox(icon, QString::fromStdString(Application != nullptr ? Application->Title() : std::string()),
                                QString::fromStdString(msg), QMessageBox::Ok, QApplication::activeWindow());
    box->setObjectName(QStringLiteral("notice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    NoticeBox() = box;
    box->show();
}
