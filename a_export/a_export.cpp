/*
 * Takes sampled frames out of the program: to the clipboard, to PNG files or onto one contact
 * sheet. RecordCaptureSource notes the file's size, time and frame count, and the commands that
 * need full size later open a TFrameReader, which refuses a file that no longer matches. PictureOf
 * then gives the newly decoded frame or, failing that, the sampled picture from the frame store,
 * and a notice at the end tells why. The contact sheet uses the samples alone. All commands index
 * the global frame arrays, so these and capture_source must belong to the same capture.
 */
#include "a_export/a_export.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "a_export/contact_sheet.h"
#include "a_export/frame_files.h"
#include "a_progress/a_progress.h"
#include "main_window/main_window.h"
#include "vcl/clipbrd.h"
#include "vcl/dialogs.h"
#include "vcl/graphics.h"
#include "vcl/inifiles.h"
#include "vcl/sysutils.h"

TCaptureSource capture_source;

namespace {

namespace fs = std::filesystem;

struct FileFacts {
    // -1 means the facts could not be read; FileChange takes it for a missing file.
    std::int64_t size = -1;
    std::int64_t time = 0;
};

// Gives both facts or neither: the fields are filled only after both calls succeeded. The
// error_code forms keep a missing file from throwing. The time is a raw tick count, fit for
// comparing with another one from here.
FileFacts FactsOf(const std::string& path)
{
    FileFacts f;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec)
        return f;
    const auto time = fs::last_write_time(path, ec);
    if (ec)
        return f;
    f.size = static_cast<std::int64_t>(size);
    f.time = static_cast<std::int64_t>(time.time_since_epoch().count());
    return f;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }


std::unique_ptr<TIniFile> Settings()
{
    return std::make_unique<TIniFile>(UserConfigFileName("framorix.ini"));
}

std::string VideoFolder()
{
    const std::string folder = ExtractFilePath(capture_source.file);
    // Drops the trailing '/' but keeps the root: "/films/a.avi" gives "/films", "/a.avi" gives
    // "/".
    return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

// The remembered folder may have been deleted or unmounted since, so it counts only while it is
// still a directory.
std::string SaveFolder()
{
    const std::string last = Settings()->ReadString("Save", "Folder", "");
    std::error_code ec;
    if (!last.empty() && fs::is_directory(last, ec))
        return last;
    return VideoFolder();
}

void RememberSaveFolder(const std::string& folder)
{
    const auto ini = Settings();
    ini->WriteString("Save", "Folder", folder);
    ini->UpdateFile();
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a link to a missing file counts as existing and the
    // user is asked before it is replaced. A status that cannot be read gives false.
    return fs::exists(fs::symlink_status(path, ec));
}

// The PNG file the user names in a save dialog, confirmed where it exists already, its folder
// remembered; "" when the user cancelled.
std::string AskPngPath(const std::string& title, const std::string& name)
{
    TSaveDialog dialog(nullptr);
    dialog.SetTitle(title);
    dialog.SetFilter("PNG pictures (*.png)|*.png");
    dialog.SetDefaultExt("png");
    dialog.SetInitialDir(SaveFolder());
    dialog.SetFileName(name);
    if (!dialog.Execute())
        return {};
    const std::string path = dialog.FileName();
    if (Exists(path)) {
        const int answer = MessageDlgCaptions(Quoted(ExtractFileName(path)) + " already exists in " +
                                                  Quoted(ExtractFilePath(path)) + ". Replace it?",
                                              mtConfirmation, {{mbYes, "Replace"}, {mbCancel, "Cancel"}});
        if (answer != mrYes)
            return {};
    }
    // Done last, so that cancelling either dialog leaves the remembered folder as it was.
    RememberSaveFolder(ExtractFilePath(path));
    return path;
}

// The range must be tested first, since frames[index] may not be read outside it; a slot within it
// may still be null.
bool ValidIndex(int index) { return index >= 0 && index < frame_count && frames[index] != nullptr; }

std::string NotDecodedText(int index)
{
    return "Frame " + IntToStr(frame_source[index]) + " of " + Quoted(ExtractFileName(capture_source.file)) +
           " could not be decoded when the frames were taken: there is no picture of it.";
}

std::string FallbackText(const std::string& why, int pictures)
{
    const std::string what = pictures == 1 ? "the sampled picture (" : "the sampled pictures (";
    return Quoted(ExtractFileName(capture_source.file)) + " cannot be read again (" + why + "): " + what +
           IntToStr(disp_width) + " x " + IntToStr(disp_height) + ") " + (pictures == 1 ? "was" : "were") +
           " used instead of the frame" + (pictures == 1 ? "" : "s") + " at full size.";
}

// The frame of store index i at full size, or its sampled picture when the file cannot give it;
// `why` collects the reason for the first fallback.
TBitmap* PictureOf(int index, TFrameReader& reader, const std::string& openFailure, TBitmap& full, std::string& why)
{
    // The result points to the caller's `full` or to the store's own bitmap, so the caller must
    // not delete it and must keep `full` alive while using it. With an open failure the reader is
    // not asked at all.
    if (openFailure.empty()) {
        if (reader.Read(frame_source[index], &full))
            return &full;
        if (why.empty())
            why = "frame " + IntToStr(frame_source[index]) + " does not decode any more";
    } else if (why.empty()) {
        why = openFailure;
    }
    return frames[index];
}

} // namespace

// Goes from cheap to dear: size and time are compared before the file is opened, and the frame
// count once it is final. Whatever was open is closed first, so one reader can be opened again.
// The failures found after opening close the grabber, which makes Read return false.
std::string TFrameReader::Open(const TCaptureSource& source, const std::function<bool()>& stopped)
{
    grabber_.Close();
    if (std::string why = FileChange(source); !why.empty())
        return why;
    try {
        grabber_.Open(source.file);
        // Its count is the same only once it is whole.
        if (!AwaitLength(grabber_, stopped)) {
            grabber_.Close();
            return "the reading was stopped";
        }
        // A recorded length of -1 was not a whole count and cannot be compared; size and time must
        // do then.
        if (source.length >= 0 && grabber_.Length() != source.length) {
            grabber_.Close();
            return "it has changed since the frames were taken";
        }
    } catch (const std::exception& e) {
        std::string reason = e.what();
        // The reason is set inside a sentence, in FallbackText's brackets, where a closing full
        // stop would be out of place.
        while (!reason.empty() && reason.back() == '.')
            reason.pop_back();
        return reason;
    }
    return {};
}

std::string TFrameReader::FileChange(const TCaptureSource& source)
{
    if (source.file.empty())
        return "no frames were taken from it";
    const FileFacts now = FactsOf(source.file);
    if (now.size < 0)
        return "it is not there any more";
    // The time catches a rewrite that kept the size. It also refuses a file that was only touched,
    // and one whose facts could not be read at the capture, as a recorded -1 equals no real size.
    if (now.size != source.file_size || now.time != source.file_time)
        return "it has changed since the frames were taken";
    return {};
}

bool TFrameReader::Read(std::int32_t n, TBitmap* out) { return grabber_.IsOpen() && grabber_.Read(n, out); }

void RecordCaptureSource(const std::string& file, std::int64_t length)
{
    const FileFacts f = FactsOf(file);
    capture_source.file = file;
    capture_source.length = length;
    capture_source.file_size = f.size;
    capture_source.file_time = f.time;
}

std::string FrameSourceText(int index)
{
    if (!ValidIndex(index))
        return {};
    const std::int32_t n = frame_source[index];
    std::string text = "source frame " + IntToStr(n) + ", " + FrameTimeText(frame_time_ms[index]);
    if (!frame_decoded[index]) {
        const std::int32_t shown = frame_shown[index];
        text += " (could not be decoded; the picture shows " +
                (shown >= 0 ? "frame " + IntToStr(shown) : std::string("no frame")) + ")";
    }
    return text;
}

std::string FrameFileName(int index)
{
    // An index that is not valid still gives a name, with 0 as the frame number.
    return FrameFileNameFor(capture_source.file, ValidIndex(index) ? frame_source[index] : 0, "png");
}

void CopyFrame(int index)
{
    if (!ValidIndex(index))
        return;
    // For such a frame the store's picture shows another frame (frame_shown) or none, so copying
    // it would pass off the wrong picture.
    if (!frame_decoded[index])
        throw Exception(NotDecodedText(index));
    TFrameReader reader;
    const std::string openFailure = reader.Open(capture_source);
    TBitmap full;
    std::string why;
    TBitmap* picture = PictureOf(index, reader, openFailure, full, why);
    Clipboard()->Assign(picture);
    if (!why.empty())
        ShowNotice(FallbackText(why, 1), mtInformation);
}

void SaveFrameAs(int index)
{
    if (!ValidIndex(index))
        return;
    if (!frame_decoded[index])
        throw Exception(NotDecodedText(index));
    // Asked before the file is opened, so a cancelled dialog costs no reading.
    const std::string path = AskPngPath("Save Frame As", FrameFileName(index));
    if (path.empty())
        return;
    TFrameReader reader;
    const std::string openFailure = reader.Open(capture_source);
    TBitmap full;
    std::string why;
    TBitmap* picture = PictureOf(index, reader, openFailure, full, why);
    TPicture out;
    out.Assign(picture);
    out.SaveToFile(path);
    if (!why.empty())
        ShowNotice(FallbackText(why, 1), mtInformation);
}

void SaveAllFrames()
{
    if (frame_count <= 0)
        return;
    std::string folder = SaveFolder();
    if (!SelectDirectory("Save All Frames", "", folder))
        return;
    RememberSaveFolder(folder);

    TFrameReader reader;
    // Opened once for the whole run: after a failure here every picture comes from the samples,
    // without another try per frame.
    const std::string openFailure = reader.Open(capture_source);
    std::string why;
    int fallbacks = 0;
    std::vector<std::int32_t> leftOut;
    bool replaceAll = false;
    {
        // Lives in a block of its own so that the run is over before the notice is shown.
        TProgressRun progress("Saving frames", "Frames saved: ", frame_count);
        for (int i = 0; i < frame_count; ++i) {
            // Asked before any skip, so frames passed over count as progress too. On a stop the
            // files already written stay, and the notice below still covers the frames handled.
            if (!progress.Step(i))
                break;
            if (frames[i] == nullptr)
                continue;
            // One bad frame does not end the run as it does in SaveFrameAs; its number is kept for
            // the notice.
            if (!frame_decoded[i]) {
                leftOut.push_back(frame_source[i]);
                continue;
            }
            const std::string name = FrameFileName(i);
            const std::string path = folder + "/" + name;
            if (!replaceAll && Exists(path)) {
                const int answer = MessageDlgCaptions(
                    Quoted(name) + " already exists in " + Quoted(folder) + ". Replace it?", mtConfirmation,
                    {{mbYes, "Replace"}, {mbNo, "Skip"}, {mbAll, "Replace All"}, {mbCancel, "Cancel"}});
                if (answer == mrNo)
                    continue;
                // Whatever is not Skip, Replace or Replace All ends the run, not just this file.
                if (answer != mrYes && answer != mrAll)
                    break;
                replaceAll = answer == mrAll;
            }
            TBitmap full;
            TBitmap* picture = PictureOf(i, reader, openFailure, full, why);
            // Any pointer other than &full is the store's sample. PictureOf has set `why` by then,
            // so the notice has a reason whenever fallbacks is above 0; it is the first one, given
            // for all.
            if (picture != &full)
                ++fallbacks;
            WriteFramePicture(picture, path, TFrameWriting{});
        }
    }
    std::string notice;
    if (fallbacks > 0)
        notice = FallbackText(why, fallbacks);
    if (!leftOut.empty()) {
        if (!notice.empty())
            notice += "\n\n";
        notice += (leftOut.size() == 1 ? "Frame " : "Frames ") + FrameNumberList(leftOut) + " of " +
                  Quoted(ExtractFileName(capture_source.file)) + (leftOut.size() == 1 ? " was" : " were") +
                  " left out: " + (leftOut.size() == 1 ? "it" : "they") + " could not be decoded when the frames were taken.";
    }
    if (!notice.empty())
        ShowNotice(notice, mtInformation);
}

void SaveContactSheet(const std::vector<std::string>& facts)
{
    if (frame_count <= 0)
        return;
    std::vector<TSheetTile> tiles;
    // The tiles only point to the store's bitmaps, so the store must not change before the sheet
    // is drawn.
    for (int i = 0; i < frame_count; ++i)
        if (frames[i] != nullptr && frame_decoded[i])
            tiles.push_back(TSheetTile{frames[i], frame_source[i], frame_time_ms[i]});
    if (tiles.empty())
        throw Exception("None of the frames taken from " + Quoted(ExtractFileName(capture_source.file)) +
                        " could be decoded: there is nothing to put on a contact sheet.");
    const std::string path = AskPngPath("Save Contact Sheet", VideoStem(capture_source.file) + "_sheet.png");
    if (path.empty())
        return;
    // The samples' own size makes the tiles, so they are drawn one to one.
    const int width = tiles.front().picture->Width();
    const int height = tiles.front().picture->Height();
    // Leaves out the first fact; with one fact or none the range runs from end to end and is
    // empty.
    const std::vector<std::string> lines(facts.size() > 1 ? facts.begin() + 1 : facts.end(), facts.end());
    // ContactSheetWidth adds exactly the margins that the layout takes off again: samples of 160 x
    // 120 give 4 * 160 plus five margins, and the tiles come out at 160 x 120.
    const TSheetLayout layout = ContactSheetLayout(ContactSheetWidth(width, 4), 4, width, height,
                                                   static_cast<int>(tiles.size()), static_cast<int>(lines.size()));
    TBitmap sheet;
    DrawContactSheet(&sheet, layout, ExtractFileName(capture_source.file), lines, tiles);
    WriteFramePicture(&sheet, path, TFrameWriting{});
}

std::string LastOpenFolder(const std::string& fallback)
{
    const std::string last = Settings()->ReadString("Open", "Folder", "");
    std::error_code ec;
    if (!last.empty() && fs::is_directory(last, ec))
        return last;
    return fallback;
}

std::string RememberOpenedFile(const std::string& path)
{
    std::error_code ec;
    // Made absolute and normal so that it holds in a later run from another folder:
    // "films/../a.avi" opened in "/data" gives "/data". Links are not resolved.
    const fs::path folder = fs::absolute(fs::path(path), ec).lexically_normal().parent_path();
    if (ec || folder.empty())
        return {};
    std::string text = folder.string();
    // The root is "/" already and must not become "//".
    if (text.back() != '/')
        text += '/';
    const auto ini = Settings();
    ini->WriteString("Open", "Folder", text);
    ini->UpdateFile();
    return text;
}
