// Graphics to and from files, and the table of file formats TPicture knows.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cctype>
#include <map>
#include <memory>
#include <typeinfo>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "vcl/graphics.h"
#include "vcl/jpeg.h"
#include "vcl/pngimage.h"

namespace {

// Moves graphics between memory and disk, and picks the graphic class for a file by its extension.
// TPicture looks the lower-cased extension up in one shared table, has the entry's factory make an
// empty graphic, and leaves the file work to TGraphic. TGraphic in turn passes all data through a
// memory stream, so a format class only has to implement LoadFromStream and SaveToStream. Formats
// registered at run time join the same table and count from the next load or save on.
struct Format {
    std::string description;
    std::function<TGraphic*()> create;
};

std::map<std::string, Format>& Formats()
{
    // Built on the first call, so a registration made during static initialisation already finds
    // the built-in entries.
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
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Gives the lower-cased text after the last dot, or "" without one. A dot before the last slash
// belongs to a folder: "pics/A.JPG" gives "jpg", "v1.2/photo" gives "".
std::string ExtensionOf(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return Lower(fileName.substr(dot + 1));
}

// The pointer stays good when more formats are added, since a std::map does not move its entries;
// registering the same extension again changes the entry it points to.
const Format* FormatOf(const std::string& fileName)
{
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
        if (n < 0)
            throw EReadError("Cannot read " + Quoted(fileName) + ": " + file.errorString().toStdString() + ".");
        if (n == 0)
            break;
        stream.WriteBuffer(chunk, n);
    }
    // Writing left the position at the end; the format's reader has to start at the first byte.
    stream.SetPosition(0);
    LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const std::string& fileName)
{
    TMemoryStream stream;
    // Encoding comes first: if it throws, nothing on disk has been touched yet.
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
        // Zero counts as a failure too, as the loop would otherwise never end.
        if (n <= 0) {
            const std::string reason = file.errorString().toStdString();
            file.cancelWriting();
            throw EWriteError("Cannot write " + Quoted(fileName) + ": " + reason + ".");
        }
        done += n;
    }
    if (!file.commit())
        throw EWriteError("Cannot write " + Quoted(fileName) + ": " + file.errorString().toStdString() + ".");
}

void TGraphic::SaveToFileUnsynced(const std::string& fileName)
{
    TMemoryStream stream;
    SaveToStream(&stream);
    const std::size_t slash = fileName.find_last_of('/');
    // The folder keeps its slash, so "pics/a.bmp" splits into "pics/" and "a.bmp", and a bare name
    // gives "". Staying in the target's folder lets rename replace it in one step.
    const std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // A hidden name of our own beside the target, made only if it is not there (so no other file
    // is ever written through it); its mode is what the umask leaves of 0666, as for any new file.
    static std::atomic<unsigned> serial{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try with the next serial number; other errors
        // would just repeat.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw EFCreateError("Cannot create " + Quoted(fileName) + ": " + std::strerror(errno) + ".");
    const auto* data = static_cast<const char*>(stream.Memory());
    const std::int64_t size = stream.Size();
    std::int64_t done = 0;
    int error = 0;
    while (done < size && error == 0) {
        const ssize_t n = ::write(fd, data + done, static_cast<std::size_t>(size - done));
        // A short write advances and goes round again; EINTR matches no branch, so the same bytes
        // are retried.
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            error = errno;
        else if (n == 0)
            error = EIO;
    }
    // close can report a write error that came late, but an earlier error is kept as the cause.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), fileName.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        throw EWriteError("Cannot write " + Quoted(fileName) + ": " + std::strerror(error) + ".");
    }
}

void TPicture::LoadFromFile(const std::string& fileName)
{
    const Format* f = FormatOf(fileName);
    if (f == nullptr)
        throw EInvalidGraphic("Unknown picture file extension (." + ExtensionOf(fileName) + ") of " + Quoted(fileName) + ".");
    std::unique_ptr<TGraphic> g(f->create());
    g->LoadFromFile(fileName);
    // Reached only after a complete load, so a failed one leaves the present picture in place.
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
        // Converts only when the extension stands for another class: a TBitmap saved as "x.png"
        // goes through a TPngImage, while "x.bmp" or an unknown extension gets the graphic's own
        // format.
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
    // An extension already in the table gets the new description and factory; ".PNG" and "png" are
    // the same key.
    Formats()[key] = Format{description, std::move(create)};
}
