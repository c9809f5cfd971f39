#include "main_window/main_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "a_about/a_about.h"
#include "a_prev/a_prev.h"
#include "vcl/sysutils.h"
#include "winapi/windows.h"

Tfrm_main* frm_main = nullptr;
std::int32_t frame_step = 0;
std::int32_t disp_width = 0;
std::int32_t disp_height = 0;
std::int32_t frame_count = 0;
std::int32_t avi_width = 0;
std::int32_t avi_height = 0;
TBitmap* frames[frame_slots] = {};
TBitmap* bmp_arrow = nullptr;
std::int32_t frame_source[frame_slots] = {};
bool frame_decoded[frame_slots] = {};

namespace {

constexpr std::int32_t display_limit = 350;
constexpr int thumb_limit = 90;
constexpr TColor bullet_ground = static_cast<TColor>(0xFF00FF);

int Half(int v) { return v / 2; }   // C++ division truncates toward zero, as the layout expects

} // namespace

std::vector<std::string> AviInfoLines(const AVIFILEINFO& info)
{
    std::string rate = "unknown";
    std::string length = "unknown";
    if (info.dwRate != 0 && info.dwScale != 0) {
        rate = FloatToStr(static_cast<double>(info.dwRate) / static_cast<double>(info.dwScale));
        length = RoundToStr(static_cast<double>(info.dwScale) / static_cast<double>(info.dwRate) *
                            static_cast<double>(info.dwLength));
    }
    return {
        "AVI file info:",
        "Max Bytes Per Second: " + UIntToStr(info.dwMaxBytesPerSec),
        "Frames Count: " + UIntToStr(info.dwLength),
        "Samples Per Second: " + rate,
        "Time Length (seconds): " + length,
        "Number Of Streams: " + UIntToStr(info.dwStreams),
        "Single Frame Width: " + UIntToStr(info.dwWidth),
        "Single Frame Height: " + UIntToStr(info.dwHeight),
    };
}

std::vector<std::string> AviInfoFailureLines(const std::string& reason)
{
    return {"AVI file info:", "Not readable: " + reason};
}

void FitDisplaySize(std::int32_t width, std::int32_t height, std::int32_t& outWidth, std::int32_t& outHeight)
{
    if (width <= display_limit && height <= display_limit) {
        outWidth = width;
        outHeight = height;
    } else if (width >= height) {
        outWidth = display_limit;
        outHeight = static_cast<std::int32_t>(std::trunc(static_cast<double>(height) / width * display_limit));
    } else {
        outHeight = display_limit;
        outWidth = static_cast<std::int32_t>(std::trunc(static_cast<double>(width) / height * display_limit));
    }
}

std::int32_t FrameStepFromText(const std::string& text)
{
    const std::int64_t v = StrToInt64Def(text, 1);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 1, 10));
}

Tfrm_main::Tfrm_main(TComponent* AOwner) : TForm(AOwner, "TFRM_MAIN")
{
    BindComponent("a_bvl", a_bvl);
    BindComponent("Label2", Label2);
    BindComponent("Label4", Label4);
    BindComponent("Label1", Label1);
    BindComponent("lbAVI", lbAVI);
    BindComponent("DP", DP);
    BindComponent("lbInfo", lbInfo);
    BindComponent("se1", se1);
    BindComponent("ToolBar1", ToolBar1);
    BindComponent("btn_open", btn_open);
    BindComponent("btn_frame", btn_frame);
    BindComponent("ToolButton5", ToolButton5);
    BindComponent("btn_prev", btn_prev);
    BindComponent("ToolButton3", ToolButton3);
    BindComponent("btn_about", btn_about);
    BindComponent("ToolButton1", ToolButton1);
    BindComponent("btn_close", btn_close);
    BindComponent("mp1", mp1);
    BindComponent("od1", od1);
    BindComponent("il1", il1);
    BindEvent("FormCreate", this, &Tfrm_main::FormCreate);
    BindEvent("FormClose", this, &Tfrm_main::FormClose);
    BindEvent("btn_openClick", this, &Tfrm_main::btn_openClick);
    BindEvent("btn_frameClick", this, &Tfrm_main::btn_frameClick);
    BindEvent("btn_prevClick", this, &Tfrm_main::btn_prevClick);
    BindEvent("btn_aboutClick", this, &Tfrm_main::btn_aboutClick);
    BindEvent("btn_closeClick", this, &Tfrm_main::btn_closeClick);
    BindEvent("lbAVIClick", this, &Tfrm_main::lbAVIClick);
    BindEvent("lbAVIDblClick", this, &Tfrm_main::lbAVIDblClick);
    BindEvent("lbAVIDrawItem", this, &Tfrm_main::lbAVIDrawItem);
    BindEvent("lbInfoDrawItem", this, &Tfrm_main::lbInfoDrawItem);
    BindEvent("se1Change", this, &Tfrm_main::se1Change);
}

void Tfrm_main::FormCreate(TObject*)
{
    frame_count = 0;
    frame_step = 1;
    bmp_arrow = new TBitmap();
    bmp_arrow->SetHandle(LoadBitmap(HInstance, "BMP_ARROW"));
    od1->SetInitialDir(ExtractFilePath(Application->ExeName()));
}

void Tfrm_main::FormClose(TObject*, TCloseAction&)
{
    lbAVI->Clear();
    lbInfo->Clear();
    delete bmp_arrow;
    bmp_arrow = nullptr;
}

void Tfrm_main::btn_openClick(TObject*)
{
    if (capturing_)
        return;
    if (!od1->Execute())
        return;
    const std::string path = od1->FileName();
    lbAVI->Clear();

    AVIFILEINFO info;
    std::memset(&info, 0, sizeof info);
    AVIFileInit();
    PAVIFILE avi = nullptr;
    const HRESULT opened = AVIFileOpenA(&avi, path.c_str(), OF_READ, nullptr);
    HRESULT read = opened;
    if (opened == AVIERR_OK) {
        read = AVIFileInfo(avi, &info, sizeof info);
        if (read == AVIERR_OK) {
            avi_width = static_cast<std::int32_t>(info.dwWidth);
            avi_height = static_cast<std::int32_t>(info.dwHeight);
            btn_frame->SetEnabled(true);
        }
    }
    const std::vector<std::string> lines =
        read == AVIERR_OK ? AviInfoLines(info) : AviInfoFailureLines(AVIFileErrorText(read));
    lbInfo->Items()->Clear();
    for (const std::string& line : lines)
        lbInfo->Items()->Add(line);
    if (opened == AVIERR_OK)
        AVIFileRelease(avi);
    AVIFileExit();

    if (read != AVIERR_OK) {
        // No earlier video may stay on show beside the failure.
        mp1->Close();
        throw Exception("Cannot open \"" + ExtractFileName(path) + "\": " + AVIFileErrorText(read) + ".");
    }

    mp1->SetFileName(path);
    mp1->Open();
    FitDisplaySize(avi_width, avi_height, disp_width, disp_height);
    mp1->SetDisplayRect(Rect(0, 0, disp_width, disp_height));
    mp1->SetTimeFormat(tfFrames);
    mp1->SetStartPos(0);
    mp1->SetEndPos(0);
    mp1->Play();
}

void Tfrm_main::btn_frameClick(TObject*)
{
    if (capturing_)
        return;
    capturing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{capturing_};

    lbAVI->Clear();
    for (int i = 0; i < frame_count; ++i) {
        delete frames[i];
        frames[i] = nullptr;
    }
    frame_count = 0;
    std::int32_t position = 0;

    // The copy must see the requested frame, so each play waits until it is on display.
    struct RestoreWait {
        TMediaPlayer* player;
        bool was;
        ~RestoreWait() { player->SetWait(was); }
    } restore{mp1, mp1->Wait()};
    mp1->SetWait(true);

    while (position < mp1->Length() && frame_count < frame_slots) {
        mp1->SetStartPos(position);
        mp1->SetEndPos(position);
        mp1->Play();
        TBitmap* picture = new TBitmap();
        frames[frame_count] = picture;
        frame_source[frame_count] = position;
        frame_decoded[frame_count] = mp1->Error() != mciErrDecodeFailed;
        ++frame_count;
        try {
            picture->SetPixelFormat(pf24bit);   // first, so the pixels are made in their format once
            picture->SetWidth(disp_width);
            picture->SetHeight(disp_height);
            // The player keeps the whole picture at the display size; the panel on screen would
            // clip a picture wider or taller than itself.
            const TRect source = Rect(0, 0, disp_width, disp_height);
            const TRect dest = picture->Canvas()->ClipRect();
            picture->Canvas()->CopyRect(dest, mp1->DisplayCanvas(), source);
        } catch (...) {
            delete frames[frame_count - 1];
            frames[frame_count - 1] = nullptr;
            --frame_count;
        }
        position += frame_step;
    }
    Application->ProcessMessages();
    for (int i = 0; i < frame_count; ++i)
        lbAVI->Items()->AddObject("Frame " + IntToStr(i), frames[i]);

    if (close_requested_) {
        close_requested_ = false;
        Close();
    }
}

void Tfrm_main::btn_prevClick(TObject*)
{
    if (capturing_)
        return;
    frm_prev->ShowModal();
}

void Tfrm_main::btn_aboutClick(TObject*)
{
    if (capturing_)
        return;
    frm_about->ShowModal();
}

void Tfrm_main::btn_closeClick(TObject*)
{
    if (capturing_) {
        close_requested_ = true;
        return;
    }
    Close();
}

void Tfrm_main::lbAVIClick(TObject*)
{
    btn_prev->SetEnabled(lbAVI->ItemIndex() != -1);
}

void Tfrm_main::lbAVIDblClick(TObject* Sender)
{
    if (lbAVI->ItemIndex() != -1)
        btn_prevClick(Sender);
}

void Tfrm_main::lbAVIDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState)
{
    TListBox* list = static_cast<TListBox*>(Control);
    TCanvas* canvas = list->Canvas();
    canvas->FillRect(::Rect(Rect.Left + 95, Rect.Top + 2, Rect.Right - 2, Rect.Bottom - 2));
    Frame3D(canvas, Rect, clBtnHighlight, clBtnShadow, 1);
    const int h = Rect.Bottom - Rect.Top;

    TBitmap* picture = dynamic_cast<TBitmap*>(list->Items()->Objects(Index));
    if (picture != nullptr) {
        const int w = picture->Width();
        const int ph = picture->Height();
        if (w > thumb_limit || ph > thumb_limit) {
            int tw, th;
            if (w >= ph) {
                tw = thumb_limit;
                th = static_cast<int>(std::trunc(static_cast<double>(ph) / w * thumb_limit));
            } else {
                th = thumb_limit;
                tw = static_cast<int>(std::trunc(static_cast<double>(w) / ph * thumb_limit));
            }
            const int oy = Half(h - th);
            canvas->StretchDraw(Bounds(Rect.Left + 2, Rect.Top + oy, tw, th), picture);
        } else {
            const int oy = Half(h - ph);
            canvas->Draw(Rect.Left + 1, Rect.Top + oy, picture);
        }
    }
    const std::string caption = list->Items()->Strings(Index);
    const int th = canvas->TextHeight(list->Items()->Strings(Index));
    canvas->TextOut(Rect.Left + 98, Rect.Top + Half(h - th) + 1, caption);
}

void Tfrm_main::lbInfoDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState)
{
    TListBox* list = static_cast<TListBox*>(Control);
    TCanvas* canvas = list->Canvas();
    canvas->FillRect(Rect);
    int left = Rect.Left + 1;
    if (Index == 0) {
        canvas->Font()->SetStyle(TFontStyles{fsBold, fsUnderline});
    } else {
        if (bmp_arrow != nullptr)
            canvas->BrushCopy(Bounds(Rect.Left + 1, Rect.Top + 1, 17, 17), bmp_arrow,
                              bmp_arrow->Canvas()->ClipRect(), bullet_ground);
        canvas->Font()->SetStyle(TFontStyles{});
        left = Rect.Left + 20;
    }
    const std::string text = list->Items()->Strings(Index);
    const int th = canvas->TextHeight(text);
    canvas->TextOut(left, Rect.Top + Half(Rect.Bottom - Rect.Top - th) + 1, text);
}

void Tfrm_main::se1Change(TObject*)
{
    frame_step = FrameStepFromText(se1->Text());
}
