/*
 * Looks up resources by building a path from the module's root, a type folder and a name, then
 * asking Qt's resource system for it. FindResource keeps what it finds in a shared table, and
 * LoadResource and LoadBitmap read the bytes again through the path stored there. Handles are
 * plain pointers to the structs below: the table owns those from FindResource, while the caller
 * owns those from LoadResource and LoadBitmap. Failed find, load and size calls leave a code in a
 * per-thread variable for GetLastError.
 */
#include "winapi/windows.h"

#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QResource>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <new>
#include <thread>

#include "winapi/bitmap_handle.h"

struct ModuleObject {
    QString root;   // resource folder of the module
};

struct ResourceInfo {
    QString path;
    DWORD size = 0;
};

struct ResourceData {
    QByteArray bytes;
};

struct BitmapObject {
    QImage image;
};

namespace {

ModuleObject program_module{QStringLiteral(":/res/")};

// Kept per thread, so a failure on one thread cannot replace the code another is about to read.
thread_local DWORD last_error = ERROR_SUCCESS;

// Found resources live as long as the program, like the module they belong to; only names that
// exist get an entry, so the table is bounded by what was compiled in.
QMutex found_lock;
// Call with found_lock held, as the map itself is not synchronised. Entries are not erased, which
// keeps the raw HRSRC pointers valid.
std::map<QString, std::unique_ptr<ResourceInfo>>& FoundResources()
{
    static std::map<QString, std::unique_ptr<ResourceInfo>> found;
    return found;
}

// RT_BITMAP (2) gives "BITMAP"; an integer type without a case gives an empty string, which
// ResourcePath reports as an unknown type.
QString TypeFolder(LPCSTR type)
{
    if (IS_INTRESOURCE(type)) {
        switch (reinterpret_cast<std::uintptr_t>(type)) {
        case 2: return QStringLiteral("BITMAP");
        case 10: return QStringLiteral("RCDATA");
        case 14: return QStringLiteral("ICON");
        case 16: return QStringLiteral("VERSION");
        default: return {};
        }
    }
    return QString::fromLatin1(type).toUpper();
}

// A name is one path element: no separators, nothing that could walk to another folder.
QString NameElement(LPCSTR name)
{
    if (IS_INTRESOURCE(name)) {
        const auto id = reinterpret_cast<std::uintptr_t>(name);
        return id == 0 ? QString() : QString::number(id);
    }
    const QString s = QString::fromLatin1(name).toUpper();
    if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..") ||
        s.contains(QLatin1Char('/')) || s.contains(QLatin1Char('\\')))
        return {};
    return s;
}

// Name "clock" with RT_RCDATA gives ":/res/RCDATA/CLOCK". The type is checked first, so when both
// are bad the type error is reported; `error` is written only on failure.
QString ResourcePath(HINSTANCE module, LPCSTR name, LPCSTR type, DWORD& error)
{
    const ModuleObject* m = module != nullptr ? module : &program_module;
    const QString folder = type != nullptr ? TypeFolder(type) : QString();
    const QString element = name != nullptr ? NameElement(name) : QString();
    if (folder.isEmpty() || folder.contains(QLatin1Char('/'))) {
        error = ERROR_RESOURCE_TYPE_NOT_FOUND;
        return {};
    }
    if (element.isEmpty()) {
        error = ERROR_RESOURCE_NAME_NOT_FOUND;
        return {};
    }
    return m->root + folder + QLatin1Char('/') + element;
}

// The bytes as compiled in (rcc may have compressed them).
bool ReadResource(const QString& path, QByteArray& out)
{
    // A QResource is also valid for a folder, so the isFile test is what turns folders away.
    QResource r(path);
    if (!r.isValid() || !QFileInfo(path).isFile())
        return false;
    out = r.uncompressedData();
    return true;
}

}   // namespace

const HINSTANCE HInstance = &program_module;

HRSRC FindResource(HINSTANCE hModule, LPCSTR lpName, LPCSTR lpType)
{
    DWORD error = ERROR_SUCCESS;
    const QString path = ResourcePath(hModule, lpName, lpType, error);
    if (path.isEmpty()) {
        last_error = error;
        return nullptr;
    }
    // Held from the search to the insertion: if two threads could both miss the same path, the
    // second emplace would insert nothing and its handle would dangle.
    QMutexLocker lock(&found_lock);
    auto& found = FoundResources();
    auto it = found.find(path);
    if (it != found.end())
        return it->second.get();
    QResource r(path);
    if (!r.isValid() || !QFileInfo(path).isFile()) {
        // An existing type folder means only the name is missing; otherwise the type itself is
        // unknown.
        const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
        last_error = QFileInfo(folder).isDir() ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
        return nullptr;
    }
    const qint64 size = r.uncompressedSize();
    if (size < 0 || size > qint64(0x7fffffff)) {
        last_error = ERROR_RESOURCE_DATA_NOT_FOUND;
        return nullptr;
    }
    auto info = std::make_unique<ResourceInfo>();
    info->path = path;
    info->size = static_cast<DWORD>(size);
    // Taken before the move, which leaves `info` null.
    HRSRC h = info.get();
    found.emplace(path, std::move(info));
    return h;
}

HGLOBAL LoadResource(HINSTANCE, HRSRC hResInfo)
{
    if (hResInfo == nullptr) {
        last_error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    auto data = std::unique_ptr<ResourceData>(new (std::nothrow) ResourceData);
    if (!data) {
        last_error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    // The length must equal what SizeofResource reports, so a caller reading that many bytes stays
    // inside the buffer.
    if (!ReadResource(hResInfo->path, data->bytes) ||
        static_cast<DWORD>(data->bytes.size()) != hResInfo->size) {
        last_error = ERROR_RESOURCE_DATA_NOT_FOUND;
        return nullptr;
    }
    return data.release();
}

void* LockResource(HGLOBAL hResData)
{
    if (hResData == nullptr)
        return nullptr;
    return hResData->bytes.data();
}

DWORD SizeofResource(HINSTANCE, HRSRC hResInfo)
{
    if (hResInfo == nullptr) {
        last_error = ERROR_INVALID_HANDLE;
        return 0;
    }
    return hResInfo->size;
}

BOOL FreeResource(HGLOBAL hResData)
{
    delete hResData;
    return 0;
}

// Reads the bytes directly, so there is no HGLOBAL to free. When the lookup fails, FindResource
// has already set the error code.
HBITMAP LoadBitmap(HINSTANCE hInstance, LPCSTR lpBitmapName)
{
    HRSRC info = FindResource(hInstance, lpBitmapName, RT_BITMAP);
    if (info == nullptr)
        return nullptr;
    QByteArray bytes;
    if (!ReadResource(info->path, bytes)) {
        last_error = ERROR_RESOURCE_DATA_NOT_FOUND;
        return nullptr;
    }
    QImage image;
    if (!image.loadFromData(bytes, "BMP")) {
        last_error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    auto* h = new (std::nothrow) BitmapObject{std::move(image)};
    if (h == nullptr)
        last_error = ERROR_NOT_ENOUGH_MEMORY;
    return h;
}

BOOL DeleteObject(HBITMAP hObject)
{
    if (hObject == nullptr) {
        last_error = ERROR_INVALID_HANDLE;
        return 0;
    }
    delete hObject;
    return 1;
}

QImage BitmapHandleImage(HBITMAP h)
{
    // QImage shares its pixels by reference count, so the returned image outlives DeleteObject.
    return h != nullptr ? h->image : QImage();
}

void Sleep(DWORD dwMilliseconds)
{
    // sleep_until on the steady clock: a signal or an early wake-up cannot shorten the pause.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    while (std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_until(until);
}

DWORD GetLastError()
{
    // Success does not reset the code, so it has meaning only right after a failure.
    return last_error;
}
