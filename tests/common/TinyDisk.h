#pragma once
// Helpers of the tests that make saves fail for real: a folder's entries,
// and a tiny disk of a test's own in a private mount namespace.
#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace testdisk {

// The names in folder, without "." and "..".
inline std::set<std::string> FolderEntries(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        ::closedir(dir);
    }
    return names;
}

// Runs `body` in a child process with a 64 KB tmpfs of its own mounted at a
// fresh folder (a private mount namespace: nothing is seen outside). The
// body returns what went wrong ("" when all is well). nullopt when this
// machine cannot make a mount namespace (not root).
inline std::optional<std::string> OnTinyDisk(const std::function<std::string(const std::string& folder)>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        char folder[] = "/tmp/quorrel_tiny_XXXXXX";
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !::mkdtemp(folder) || ::mount("tmpfs", folder, "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        const std::string problems = body(folder);
        const ssize_t written = ::write(pipeFds[1], problems.data(), problems.size());
        ::umount2(folder, MNT_DETACH);
        ::rmdir(folder);
        ::_exit(written == static_cast<ssize_t>(problems.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string problems;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) problems.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child process failed: " + problems;
    return problems;
}

}  // namespace testdisk
