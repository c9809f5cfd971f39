// The functions' contracts: parameters, open modes, handles, file-system failures, error texts.
#include "test_util.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

using namespace avifile_test;

namespace {

// Checks the AVIFile calls from the caller's side, on a valid video of 20 by 10 pixels and 3
// frames that WriteSmall puts in a temporary folder and whose path it returns. The tests open it
// with AVIFileOpenA, read its facts with AVIFileInfo and count references with AVIFileAddRef and
// AVIFileRelease. The file-system tests go through OpenAndInfo, which gives one result for both
// steps. Each test has its own folder, so they share no files.
std::string WriteSmall(const TempDir& dir, const std::string& name = "a.avi")
{
    avitest::AviOptions o;
    o.width = 20;
    o.height = 10;
    o.frames = 3;
    const std::string p = dir.File(name);
    avitest::WriteAviFile(p, o);
    return p;
}

TEST(Api, BadParameters)
{
    TempDir dir;
    const std::string path = WriteSmall(dir);
    EXPECT_EQ(AVIFileOpenA(nullptr, path.c_str(), OF_READ, nullptr), AVIERR_BADPARAM);
    // A non-null start value proves that a refused open clears the handle; with null at the start,
    // an untouched handle would pass too.
    PAVIFILE f = reinterpret_cast<PAVIFILE>(0x1);
    EXPECT_EQ(AVIFileOpenA(&f, nullptr, OF_READ, nullptr), AVIERR_BADPARAM);
    EXPECT_EQ(f, nullptr);
    f = reinterpret_cast<PAVIFILE>(0x1);
    EXPECT_EQ(AVIFileOpenA(&f, "", OF_READ, nullptr), AVIERR_BADPARAM);
    EXPECT_EQ(f, nullptr);
    AVIFILEINFO info;
    EXPECT_EQ(AVIFileInfo(nullptr, &info, sizeof info), AVIERR_BADPARAM);
    // The counting calls return a count and not an error code, so a null handle gives 0.
    EXPECT_EQ(AVIFileAddRef(nullptr), 0u);
    EXPECT_EQ(AVIFileRelease(nullptr), 0u);
}

TEST(Api, OnlyReadingModesAreAccepted)
{
    TempDir dir;
    const std::string path = WriteSmall(dir);
    // Asking to write or create is refused even though the file exists and could be read. The
    // handle again starts non-null to show that it is cleared.
    for (unsigned mode : {OF_WRITE, OF_READWRITE, OF_CREATE, OF_CREATE | OF_WRITE}) {
        PAVIFILE f = reinterpret_cast<PAVIFILE>(0x1);
        EXPECT_EQ(AVIFileOpenA(&f, path.c_str(), mode, nullptr), AVIERR_READONLY) << mode;
        EXPECT_EQ(f, nullptr);
    }
    // A sharing flag without an explicit OF_READ still counts as reading. Release returning 0
    // shows that the open gave exactly one reference.
    for (unsigned mode : {OF_READ, OF_SHARE_DENY_WRITE, OF_SHARE_DENY_NONE, OF_SHARE_EXCLUSIVE}) {
        PAVIFILE f = nullptr;
        ASSERT_EQ(AVIFileOpenA(&f, path.c_str(), mode, nullptr), AVIERR_OK) << mode;
        EXPECT_EQ(AVIFileRelease(f), 0u);
    }
}

TEST(Api, InfoRecordSize)
{
    TempDir dir;
    const std::string path = WriteSmall(dir);
    PAVIFILE f = nullptr;
    ASSERT_EQ(AVIFileOpenA(&f, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    // The guard bytes lie behind the record, so a write that runs too far lands in them and is
    // noticed.
    struct {
        AVIFILEINFO info;
        unsigned char guard[16];
    } big;
    std::memset(&big, 0x5A, sizeof big);
    // One byte too few is refused outright, with no partial copy. The width still reads
    // 0x5A5A5A5A, four of the fill bytes.
    EXPECT_EQ(AVIFileInfo(f, &big.info, sizeof(AVIFILEINFO) - 1), AVIERR_BUFFERTOOSMALL);
    EXPECT_EQ(big.info.dwWidth, 0x5A5A5A5Au) << "a refused call must not write";
    // A negative size must count as too small and not turn into a huge unsigned one.
    EXPECT_EQ(AVIFileInfo(f, &big.info, -1), AVIERR_BUFFERTOOSMALL);
    EXPECT_EQ(AVIFileInfo(f, &big.info, 0), AVIERR_BUFFERTOOSMALL);
    // A size larger than the record is accepted, but the extra room must stay untouched.
    EXPECT_EQ(AVIFileInfo(f, &big.info, sizeof big), AVIERR_OK);
    EXPECT_EQ(big.info.dwWidth, 20u);
    for (unsigned char g : big.guard)
        EXPECT_EQ(g, 0x5A) << "wrote past the record";
    AVIFileRelease(f);
}

// The record holds the header's facts; the file is not held open, so it may go away.
TEST(Api, ReferenceCountingKeepsTheHandle)
{
    TempDir dir;
    const std::string path = WriteSmall(dir);
    AVIFileInit();
    PAVIFILE f = nullptr;
    ASSERT_EQ(AVIFileOpenA(&f, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    // Opening gives a count of 1, so the two calls return 2 and 3, and three releases bring it to
    // 2, 1 and 0. The handle stays usable until the 0.
    EXPECT_EQ(AVIFileAddRef(f), 2u);
    EXPECT_EQ(AVIFileAddRef(f), 3u);
    EXPECT_EQ(AVIFileRelease(f), 2u);
    std::filesystem::remove(path);
    EXPECT_EQ(AVIFileRelease(f), 1u);
    AVIFILEINFO info;
    ASSERT_EQ(AVIFileInfo(f, &info, sizeof info), AVIERR_OK);
    EXPECT_EQ(info.dwWidth, 20u);
    EXPECT_EQ(info.dwLength, 3u);
    EXPECT_EQ(AVIFileRelease(f), 0u);
    AVIFileExit();
}

TEST(Api, TwoHandlesOnOneFileAreIndependent)
{
    TempDir dir;
    const std::string path = WriteSmall(dir);
    PAVIFILE a = nullptr, b = nullptr;
    ASSERT_EQ(AVIFileOpenA(&a, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIFileOpenA(&b, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    // Opening the same path twice must not hand out one shared handle; otherwise releasing the
    // first would take a reference from the second.
    EXPECT_NE(a, b);
    EXPECT_EQ(AVIFileRelease(a), 0u);
    AVIFILEINFO info;
    EXPECT_EQ(AVIFileInfo(b, &info, sizeof info), AVIERR_OK);
    EXPECT_EQ(AVIFileRelease(b), 0u);
}

TEST(FileSystem, MissingFileAndMissingFolder)
{
    TempDir dir;
    AVIFILEINFO info;
    EXPECT_EQ(OpenAndInfo(dir.File("nothing.avi"), info), AVIERR_FILENOTFOUND);
    EXPECT_EQ(OpenAndInfo(dir.File("no/such/folder/x.avi"), info), AVIERR_FILENOTFOUND);
    const std::string file = WriteSmall(dir);
    // A path that goes through a plain file as if it were a folder counts as not found, not as
    // unreadable.
    EXPECT_EQ(OpenAndInfo(file + "/below_a_file.avi", info), AVIERR_FILENOTFOUND);
}

TEST(FileSystem, FolderAndPipeAreNotFiles)
{
    TempDir dir;
    AVIFILEINFO info;
    EXPECT_EQ(OpenAndInfo(dir.Path().string(), info), AVIERR_NOTAFILE);
    const std::string fifo = dir.File("pipe.avi");
    // The owner may read and write the pipe, so the refusal comes from its kind and not from its
    // permissions.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for reading would wait for a writer; it must be refused at once.
    EXPECT_EQ(OpenAndInfo(fifo, info), AVIERR_NOTAFILE);
}

TEST(FileSystem, UnreadableFile)
{
    // Root reads files whatever their permission bits, so the expected failure could not occur.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: permissions do not stop reading";
    TempDir dir;
    const std::string path = WriteSmall(dir);
    std::filesystem::permissions(path, std::filesystem::perms::none);
    AVIFILEINFO info;
    EXPECT_EQ(OpenAndInfo(path, info), AVIERR_FILEREAD);
    // A file in a folder that may not be searched cannot be read either.
    const std::string inner = WriteSmall(dir, "b.avi");
    // Read permission without search permission lets the folder be listed but not its files be
    // reached. The result is kept in a variable and the rights restored before the check, so that
    // nothing later meets a locked folder.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read);
    const HRESULT r = OpenAndInfo(inner, info);
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(r, AVIERR_FILEREAD);
}

TEST(FileSystem, SymlinkIsFollowed)
{
    TempDir dir;
    const std::string path = WriteSmall(dir);
    const std::string link = dir.File("link.avi");
    std::filesystem::create_symlink(path, link);
    AVIFILEINFO info;
    ASSERT_EQ(OpenAndInfo(link, info), AVIERR_OK);
    EXPECT_EQ(info.dwWidth, 20u);
    // The link now points at nothing, and the result is that of the missing target.
    std::filesystem::remove(path);
    EXPECT_EQ(OpenAndInfo(link, info), AVIERR_FILENOTFOUND);
}

TEST(ErrorText, EveryCodeHasItsOwnReason)
{
    const HRESULT codes[] = {AVIERR_FILENOTFOUND, AVIERR_FILEREAD, AVIERR_NOTAFILE, AVIERR_NOTAVI,
                             AVIERR_BADHEADER, AVIERR_BADPARAM, AVIERR_BUFFERTOOSMALL,
                             AVIERR_READONLY, AVIERR_MEMORY};
    std::set<HRESULT> distinct;
    std::set<std::string> texts;
    // The code is positive while failures are negative, so it cannot be one of those listed. Its
    // text is the fallback that no real code may share.
    const std::string unknown = AVIFileErrorText(0x7777);
    for (HRESULT c : codes) {
        EXPECT_LT(c, 0) << "failures are negative";
        distinct.insert(c);
        const std::string t = AVIFileErrorText(c);
        EXPECT_NE(t, unknown);
        texts.insert(t);
    }
    // A set drops duplicates, so its size equals the nine listed codes just when all differ; the
    // texts are checked the same way.
    EXPECT_EQ(distinct.size(), std::size(codes));
    EXPECT_EQ(texts.size(), std::size(codes));
    EXPECT_STREQ(AVIFileErrorText(AVIERR_FILENOTFOUND), "the file does not exist");
    EXPECT_STREQ(AVIFileErrorText(AVIERR_NOTAVI), "the file is not an AVI video");
    EXPECT_STREQ(AVIFileErrorText(AVIERR_BADHEADER), "the AVI header is damaged or truncated");
    EXPECT_STREQ(AVIFileErrorText(AVIERR_FILEREAD), "the file cannot be read");
    EXPECT_STREQ(unknown.c_str(), "unknown error");
}

} // namespace
