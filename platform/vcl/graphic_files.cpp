// Graphics to and from files, and the table of file formats TPicture knows.
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <typeinfo>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "vcl/graphics.h"
#include "vcl/jpeg.h"
#include "vcl/pngimage.h"

namespace {

// The create function hands back a new graphic that its caller owns; the two callers here put it
// straight into a unique_ptr.
struct Format {
    std::string description;
    std::function<TGraphic*()> create;
};

// Keys are lower-case extensions without the dot. The table is a static inside a function, so it
// is filled on first use and a format can be registered even while other files' globals are still
// being set up.
std::map<std::string, Format>& Formats()
{
    static std::map<std::string, Format> formats = {
        {"bmp", {"Bitmaps", [] { return static_cast<TGraphic*>(new TBitmap()); }}},
        {"png", {"Portable Network Graphics", [] { return static_cast<TGraphic*>(new TPngImage()); }}},
        {"jpg", {"JPEG Image File", [] { return static_cast<TGraphic*>(new TJPEGImage()); }}},
        {"jpeg", {"JPEG Image File", [] { return static_cast<TGraphic*>(new TJPEGImage()); }}},
    };
    return formats;
}

std::string Lower(std::string s)
{
    // tolower is undefined for negative values, so each char passes through unsigned char first.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ExtensionOf(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a folder name: "/a.b/pic" has no extension, while
    // "/a.b/pic.PNG" gives "png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return Lower(fileName.substr(dot + 1));
}

const Format* FormatOf(const std::string& fileName)
{
    // Null means the extension is unknown. A found pointer stays good when further formats are
    // added, because a map does not move its entries.
    auto it = Formats().find(ExtensionOf(fileName));
    return it == Formats().end() ? nullptr : &it->second;
}

std::string Quoted(const std::string& fileName) { return "\"" + fileName + "\""; }

} // namespace

void TGraphic::LoadFromFile(const std::string& fileName)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError("Cannot read " + Quoted(fileName) + ": " + file.errorString().toStdString() + ".");
    TMemoryStream stream;
    char chunk[65536];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        // A negative count is a read error and zero is the end of the file, so the two must be
        // told apart.
        if (n < 0)
            throw EReadError("Cannot read " + Quoted(fileName) + ": " + file.errorString().toStdString() + ".");
        if (n == 0)
            break;
        stream.WriteBuffer(chunk, n);
    }
    // Writing left the position at the end; without the rewind LoadFromStream would find nothing
    // to read.
    stream.SetPosition(0);
    LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const std::string& fileName)
{
    TMemoryStream stream;
    // The graphic is encoded in memory before the file is opened, so an exception from here leaves
    // the disk untouched.
    SaveToStream(&stream);
    // The data is written under a passing name in the same folder and renamed over the target
    // at the end, so no half-written file is ever left under the target's name.
    QSaveFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError("Cannot create " + Quoted(fileName) + ": " + file.errorString().toStdString() + ".");
    const auto* data = static_cast<const char*>(stream.Memory());
    const qint64 size = stream.Size();
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.write(data + done, size - done);
        // A write may take fewer bytes than asked, hence the loop; zero counts as failure, since
        // it would otherwise repeat forever.
        if (n <= 0) {
            // The reason is copied first because cancelWriting sets an error of its own.
            const std::string reason = file.errorString().toStdString();
            file.cancelWriting();
            throw EWriteError("Cannot write " + Quoted(fileName) + ": " + reason + ".");
        }
        done += n;
    }
    if (!file.commit())
        throw EWriteError("Cannot write " + Quoted(fileName) + ": " + file.errorString().toStdString() + ".");
}

void TPicture::LoadFromFile(const std::string& fileName)
{
    const Format* f = FormatOf(fileName);
    if (f == nullptr)
        throw EInvalidGraphic("Unknown picture file extension (." + ExtensionOf(fileName) + ") of " + Quoted(fileName) + ".");
    // The new graphic is loaded before Take receives it, so a failed load frees it and leaves the
    // current picture in place.
    std::unique_ptr<TGraphic> g(f->create());
    g->LoadFromFile(fileName);
    Take(std::move(g));
}

void TPicture::SaveToFile(const std::string& fileName)
{
    if (graphic_ == nullptr)
        throw EInvalidGraphic("There is no picture to save as " + Quoted(fileName) + ".");
    const Format* f = FormatOf(fileName);
    if (f != nullptr) {
        std::unique_ptr<TGraphic> target(f->create());
        const TGraphic& made = *target;
        const TGraphic& own = *graphic_;
        // The extension decides the format: a bitmap saved as "a.png" is converted through a
        // temporary TPngImage. With the same class, or an unknown extension, the graphic writes
        // itself in its own format.
        if (typeid(made) != typeid(own)) {
            target->Assign(graphic_.get());
            target->SaveToFile(fileName);
            return;
        }
    }
    graphic_->SaveToFile(fileName);
}

void TPicture::RegisterFileFormat(const std::string& ext, const std::string& description,
                                  std::function<TGraphic*()> create)
{
    std::string key = Lower(ext);
    if (!key.empty() && key.front() == '.')
        key.erase(key.begin());
    // An entry already under this key is replaced; ".PNG" and "png" lead to the same one.
    Formats()[key] = Format{description, std::move(create)};
}
