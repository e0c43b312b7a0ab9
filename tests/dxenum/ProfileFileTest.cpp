// Writing keys into a settings file on disk: the file is replaced whole or
// not at all, on real file systems that refuse the write.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "dxenum/ProfileFile.h"
#include "tests/common/TinyDisk.h"

namespace {

using testdisk::FolderEntries;
using testdisk::OnTinyDisk;

// Reads in binary mode, so CR bytes reach the comparisons exactly as stored.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Binary mode writes "\r\n" unchanged, which the CRLF expectations depend on.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets its own folder, named by process id and test name, so parallel or repeated runs
// never share files.
class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = ::testing::TempDir() + "profile_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // mkdir must create the folder fresh; a leftover folder fails the test here instead of
        // mixing in old files.
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << std::strerror(errno);
    }
    // Removes the folder and whatever a failed test left in it.
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    std::string Path(const std::string& name) const { return folder + "/" + name; }

    std::string folder;
};

// Two keys of one section, the payload most tests write.
const std::vector<ProfileEntry> kDevice = {{"D3DRMDevice", "Dither", "1"}, {"D3DRMDevice", "Shades", "256"}};

TEST_F(ProfileFileTest, MissingFileIsCreatedAndExistingOneEditedInPlace) {
    const std::string ini = Path("quorrel.ini");
    std::string error = "untouched";
    ASSERT_TRUE(WriteProfileStrings(ini, kDevice, &error)) << error;
    // A successful write must leave the error text alone, so "untouched" shows it is set only on
    // failure.
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(ReadFile(ini), "[D3DRMDevice]\nDither=1\nShades=256\n");

    WriteFile(ini, "[Mine]\r\nkeep=me\r\n[D3DRMDevice]\r\nDither=0\r\n");
    ASSERT_TRUE(WriteProfileStrings(ini, kDevice, &error)) << error;
    // The existing file keeps its CRLF breaks and its foreign section; Dither is replaced and
    // Shades added in its section.
    EXPECT_EQ(ReadFile(ini), "[Mine]\r\nkeep=me\r\n[D3DRMDevice]\r\nDither=1\r\nShades=256\r\n");
    // After the write only the settings file remains, with no temporary or backup file beside it.
    EXPECT_EQ(FolderEntries(folder), std::set<std::string>{"quorrel.ini"});
}

// The write must go through the link into real.ini rather than replace the link with a plain file;
// lstat inspects the link itself.
TEST_F(ProfileFileTest, SymbolicLinkStaysAndItsFileIsEdited) {
    const std::string real = Path("real.ini"), link = Path("link.ini");
    WriteFile(real, "[Other]\nx=1\n");
    ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);
    std::string error;
    ASSERT_TRUE(WriteProfileStrings(link, kDevice, &error)) << error;
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(real), "[Other]\nx=1\n[D3DRMDevice]\nDither=1\nShades=256\n");
}

TEST_F(ProfileFileTest, RefusedEntryWritesNothing) {
    const std::string ini = Path("quorrel.ini");
    const std::string old = "[D3DRMDevice]\nDither=0\n";
    WriteFile(ini, old);
    std::string error;
    // The second entry's key holds '=', so the whole batch is refused and not even the valid first
    // entry is written.
    const std::vector<ProfileEntry> entries = {{"D3DRMDevice", "Dither", "1"}, {"Main", "Fr=nt", "1"}};
    EXPECT_FALSE(WriteProfileStrings(ini, entries, &error));
    EXPECT_TRUE(error.starts_with("cannot save " + ini + ": ")) << error;
    // The message names the offending key and the character that made it unusable.
    EXPECT_TRUE(Contains(error, "Fr=nt") && Contains(error, "'='")) << error;
    EXPECT_EQ(ReadFile(ini), old);
    // A refused entry aimed at a missing file must not create it, and a null error pointer is
    // allowed.
    EXPECT_FALSE(WriteProfileStrings(Path("new.ini"), {{"Bad\nSection", "k", "v"}}, nullptr));
    EXPECT_EQ(FolderEntries(folder), std::set<std::string>{"quorrel.ini"});
}

// Using the test folder itself as the path fails with EISDIR, and a path under a missing folder
// fails with ENOENT. In both cases the message ends with the system's text for that errno.
TEST_F(ProfileFileTest, UnreadableOrUnplaceableFilesFail) {
    const struct {
        const char* what;
        std::string path;
        int reason;
    } kCases[] = {
        {"a folder in its place", folder, EISDIR},
        {"a missing folder", Path("missing/quorrel.ini"), ENOENT},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(WriteProfileStrings(c.path, kDevice, &error));
        EXPECT_TRUE(error.starts_with("cannot save " + c.path + ": ")) << error;
        EXPECT_TRUE(error.ends_with(std::strerror(c.reason))) << error;
    }
    // Neither failure may leave anything in the folder, not even a partial file.
    EXPECT_TRUE(FolderEntries(folder).empty());
}

// A full and then a read-only file system for real.
TEST(ProfileFileDisk, FullOrReadOnlyDiskKeepsTheOldFile) {
    // Runs inside the child process on its own 64 KB tmpfs. Each check appends to problems instead
    // of asserting, because gtest failures in the child would never reach the parent.
    auto result = OnTinyDisk([](const std::string& fs) {
        const std::string ini = fs + "/quorrel.ini";
        const std::string old = "; mine\r\n[D3DRMDevice]\r\nDither=0\r\n";
        WriteFile(ini, old);
        std::string problems, error;
        // Far more than the 64 KB the disk holds.
        const std::vector<ProfileEntry> huge = {{"RenderStates", "Big", std::string(100000, '7')}};
        // A 100000-byte value cannot fit, so the save must fail with ENOSPC and still leave the
        // old bytes.
        if (WriteProfileStrings(ini, huge, &error)) problems += "huge write succeeded; ";
        if (!error.starts_with("cannot save " + ini + ": ") || !error.ends_with(std::strerror(ENOSPC)))
            problems += "full disk message \"" + error + "\"; ";
        if (ReadFile(ini) != old) problems += "old file changed on a full disk; ";
        // Only the original file may remain; whatever the failed save wrote on the way must be
        // gone.
        if (FolderEntries(fs) != std::set<std::string>{"quorrel.ini"}) problems += "files left on a full disk; ";

        // Remounting the same tmpfs read-only makes the next save fail with EROFS; kDevice is
        // small, so the failure comes from the mount and not from space.
        if (::mount(nullptr, fs.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k") != 0)
            return problems + "remount read-only failed: " + std::strerror(errno);
        error.clear();
        if (WriteProfileStrings(ini, kDevice, &error)) problems += "write on a read-only disk succeeded; ";
        if (!error.starts_with("cannot save " + ini + ": ") || !error.ends_with(std::strerror(EROFS)))
            problems += "read-only message \"" + error + "\"; ";
        if (ReadFile(ini) != old) problems += "old file changed on a read-only disk; ";
        return problems;
    });
    // OnTinyDisk returns nullopt when the child exits with 77 because it could not set up its
    // mount, so the test is skipped rather than failed.
    if (!result) GTEST_SKIP() << "no private mount namespace here (needs root)";
    EXPECT_EQ(*result, "");
}

}  // namespace
