// Saving over an existing file: the old file survives every failed save
// byte for byte, nothing is left beside it, and a good save keeps the old
// file's permission bits.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "XofTestUtil.h"
#include "tests/common/TinyDisk.h"
#include "engine/MeshBuilder.h"
#include "engine/XofError.h"

namespace {

using testdisk::FolderEntries;
using testdisk::OnTinyDisk;

RefPtr<IDirect3DRMMeshBuilder> Builder(int gridSize) {
    auto builder = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
    MeshData& d = builder->MutableData();
    d = xoftest::Cube();
    // Extra vertices make the file as large as needed.
    for (int i = 0; i < gridSize * gridSize; ++i)
        d.positions.push_back({static_cast<float>(i % gridSize) / 3.0f, static_cast<float>(i / gridSize) / 7.0f, 0.1f});
    builder->Changed();
    return builder;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(XofSave, FullDiskKeepsTheOldFileAndLeavesNothingBehind) {
    for (D3DRMXOFFORMAT format : {D3DRMXOF_TEXT, D3DRMXOF_BINARY}) {
        SCOPED_TRACE(format == D3DRMXOF_TEXT ? "text" : "binary");
        auto result = OnTinyDisk([format](const std::string& folder) {
            const std::string target = folder + "/scene.x";
            if (Builder(4)->Save(target.c_str(), format, D3DRMXOFSAVE_ALL) != D3DRM_OK) return "small save failed: " + LastXofError();
            const std::string before = xoftest::ReadFile(target);
            // Far more than the 64 KB the disk holds.
            const HRESULT hr = Builder(120)->Save(target.c_str(), format, D3DRMXOFSAVE_ALL);
            std::string problems;
            if (hr != D3DRMERR_BADFILE) problems += "result " + std::to_string(hr) + "; ";
            if (LastXofError().find(target) == std::string::npos || LastXofError().find("No space left on device") == std::string::npos)
                problems += "message \"" + LastXofError() + "\"; ";
            if (xoftest::ReadFile(target) != before) problems += "old file changed; ";
            if (FolderEntries(folder) != std::set<std::string>{"scene.x"}) problems += "files left beside it; ";
            return problems;
        });
        if (!result) GTEST_SKIP() << "no private mount namespace here (needs root)";
        EXPECT_EQ(*result, "");
    }
}

TEST(XofSave, ReplacingKeepsPermissionBitsAndSymbolicLinks) {
    const std::string folder = xoftest::TempPath("perm");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string target = folder + "/mesh.x";
    const mode_t oldMask = ::umask(022);
    EXPECT_EQ(Builder(1)->Save(target.c_str(), D3DRMXOF_TEXT, 0), D3DRM_OK) << LastXofError();
    EXPECT_EQ(ModeOf(target), 0644u) << "a new file gets 0666 less the umask";
    ::umask(oldMask);

    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    EXPECT_EQ(Builder(2)->Save(target.c_str(), D3DRMXOF_BINARY, 0), D3DRM_OK) << LastXofError();
    EXPECT_EQ(ModeOf(target), 0604u);
    EXPECT_EQ(xoftest::ReadFile(target).substr(8, 4), "bin ");

    // Through a link: the file it points at is replaced, the link stays.
    const std::string link = folder + "/link.x";
    ASSERT_EQ(::symlink("mesh.x", link.c_str()), 0);
    EXPECT_EQ(Builder(3)->Save(link.c_str(), D3DRMXOF_TEXT, 0), D3DRM_OK) << LastXofError();
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(xoftest::ReadFile(target).substr(8, 4), "txt ");
    EXPECT_EQ(FolderEntries(folder), (std::set<std::string>{"link.x", "mesh.x"}));
    std::system(("rm -rf " + folder).c_str());
}

TEST(XofSave, FailureMessageNamesThePathAndTheReason) {
    EXPECT_EQ(Builder(1)->Save("/nonexistent-folder/x.x", D3DRMXOF_TEXT, 0), D3DRMERR_BADFILE);
    EXPECT_NE(LastXofError().find("/nonexistent-folder/x.x"), std::string::npos) << LastXofError();
    EXPECT_NE(LastXofError().find("No such file or directory"), std::string::npos) << LastXofError();
}

// A save aimed at a pipe nothing reads from fails at once instead of waiting
// for a reader; a device such as /dev/null is still written in place.
TEST(XofSave, APipeWithoutAReaderFailsWithoutWaiting) {
    const std::string pipe = testing::TempDir() + "/save_pipe.x";
    std::remove(pipe.c_str());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(Builder(1)->Save(pipe.c_str(), D3DRMXOF_TEXT, 0), D3DRMERR_BADFILE);
    EXPECT_NE(LastXofError().find(pipe), std::string::npos) << LastXofError();
    std::remove(pipe.c_str());
    EXPECT_EQ(Builder(1)->Save("/dev/null", D3DRMXOF_BINARY, 0), D3DRM_OK);
}

}  // namespace
