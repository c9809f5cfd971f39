// The file-open dialog and the message boxes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vcl/classes.h"
#include "vcl/layout.h"

enum TOpenOption {
    ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
    ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
    ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
    ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing
};
using TOpenOptions = TSet<TOpenOption>;

// Filter: "Description|pattern;pattern|Description|pattern". Execute shows the toolkit's own
// (non-native) file dialog, modal, starting in InitialDir; true with FileName set when a file was
// chosen.
class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner);
    ~TOpenDialog() override;

    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& f) { filter_ = f; }
    int FilterIndex() const { return filter_index_; }
    void SetFilterIndex(int i) { filter_index_ = i; }
    const std::string& InitialDir() const { return initial_dir_; }
    void SetInitialDir(const std::string& d) { initial_dir_ = d; }
    const std::string& FileName() const { return file_name_; }
    void SetFileName(const std::string& f) { file_name_ = f; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& t) { title_ = t; }
    const std::string& DefaultExt() const { return default_ext_; }
    void SetDefaultExt(const std::string& e) { default_ext_ = e; }
    // Default: [ofHideReadOnly, ofEnableSizing]; the chosen file need not exist unless
    // ofFileMustExist is in.
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions o) { options_ = o; }

    virtual bool Execute();

    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override;

    // The filter as the toolkit writes it ("AVI files (*.avi)" entries with the patterns).
    static std::string ToolkitFilter(const std::string& filter);

private:
    std::string filter_;
    int filter_index_ = 1;
    std::string initial_dir_;
    std::string file_name_;
    std::string title_;
    std::string default_ext_;
    TOpenOptions options_{ofHideReadOnly, ofEnableSizing};
    // The toolkit's dialog last shown, hidden; it goes when the next one comes, or with us.
    struct Held;
    std::unique_ptr<Held> held_;
};

// The same dialog for a file to write: Execute asks for a name in the folder InitialDir (the name
// box starts with FileName's name); a name without an extension gets DefaultExt. It does not ask
// about an existing file: the caller decides.
class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* AOwner);
    bool Execute() override;
};

// A folder chosen in the toolkit's folder dialog, modal, starting in `directory`; true with
// `directory` set when one was chosen.
bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

// A modal message box captioned with the application's title.
void ShowMessage(const std::string& msg);
// Returns the modal result of the button pressed (mrOk, mrYes, ...).
int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);
// The same with captions of our own on the buttons, in the order given; the first button is the
// default one and mbCancel (when given) answers Esc.
struct TMsgDlgCaption {
    TMsgDlgBtn button;
    std::string caption;
};
// A message box that does not wait: shown beside the active window, it goes when the user closes
// it or when the next notice comes (one notice at a time).
void ShowNotice(const std::string& msg, TMsgDlgType type);
// Closes the notice on show, if there is one.
void CloseNotice();
int MessageDlgCaptions(const std::string& msg, TMsgDlgType type, const std::vector<TMsgDlgCaption>& buttons);
