// The Windows calls the program makes: resources compiled into the program, bitmap handles and
// Sleep. Resources live in Qt's resource system under :/res/<TYPE>/<NAME>; only what the program
// needs is here.
#pragma once

#include <cstdint>
#include "winapi/virtual_keys.h"

using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using LPCSTR = const char*;

struct ModuleObject;
struct ResourceInfo;
struct ResourceData;
struct BitmapObject;

using HINSTANCE = ModuleObject*;
using HMODULE = HINSTANCE;
using HRSRC = ResourceInfo*;
using HGLOBAL = ResourceData*;
using HBITMAP = BitmapObject*;

// The program's own module: the holder of its resources.
extern const HINSTANCE HInstance;

// An integer resource id or type in place of a name (ids 1 to 65535).
inline LPCSTR MAKEINTRESOURCE(UINT id)
{
    return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(static_cast<std::uint16_t>(id)));
}
inline bool IS_INTRESOURCE(LPCSTR p)
{
    return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0;
}

// Resource types (the folders under :/res). RT_GROUP_ICON is the ICON folder; IMAGELIST strips
// are found with the type name "IMAGELIST".
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// Names and type names are matched without regard to case; an integer id matches the name
// written in decimal. Returns nullptr when there is no such resource. The handle stays valid for
// the life of the program and needs no freeing.
HRSRC FindResource(HINSTANCE hModule, LPCSTR lpName, LPCSTR lpType);
// A copy of the resource's bytes, held until FreeResource. nullptr on failure.
HGLOBAL LoadResource(HINSTANCE hModule, HRSRC hResInfo);
// The first byte of the loaded resource; valid until FreeResource. nullptr for a null handle.
void* LockResource(HGLOBAL hResData);
// The size in bytes of the resource; 0 for a null handle.
DWORD SizeofResource(HINSTANCE hModule, HRSRC hResInfo);
// Releases what LoadResource made; a null handle is ignored. Returns 0.
BOOL FreeResource(HGLOBAL hResData);

// Decodes the bitmap resource `lpBitmapName` (type BITMAP); nullptr when it is missing or cannot
// be decoded. The caller frees the handle with DeleteObject.
HBITMAP LoadBitmap(HINSTANCE hInstance, LPCSTR lpBitmapName);
// Frees a bitmap handle; returns 0 for a null handle, else 1.
BOOL DeleteObject(HBITMAP hObject);

// Blocks the calling thread for at least `dwMilliseconds`.
void Sleep(DWORD dwMilliseconds);

// The error code of this thread's last failed call above.
DWORD GetLastError();
