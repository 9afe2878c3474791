#include "testsupport.h"

#include <ftw.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "coredll/platform.h"
#include "device/text.h"

extern char **environ;

namespace testing_support {
namespace {

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

}  // namespace

ScopedImage::ScopedImage()
{
    char tmpl[] = "/tmp/handset-test-XXXXXX";
    char *d = mkdtemp(tmpl);
    dir_ = d ? d : "/tmp/handset-test-fallback";
    if (const char *prev = getenv("HANDSET_IMAGE")) {
        previous_ = prev;
        had_previous_ = true;
    }
    setenv("HANDSET_IMAGE", dir_.c_str(), 1);
}

ScopedImage::~ScopedImage()
{
    device::FlushEvents();
    if (had_previous_)
        setenv("HANDSET_IMAGE", previous_.c_str(), 1);
    else
        unsetenv("HANDSET_IMAGE");
    nftw(dir_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string BinDir()
{
    if (const char *b = getenv("HANDSET_BIN"))
        return b;
    return wince::RomDir();
}

ProcessResult RunProgram(const std::string &name, const std::vector<std::string> &args,
                         const std::vector<std::string> &env)
{
    device::FlushEvents();
    std::string path = BinDir() + "/" + name;
    std::vector<std::string> argv_s = {path};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : argv_s)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_s;
    for (char **e = environ; *e; ++e)
        env_s.push_back(*e);
    for (const auto &e : env) {
        std::string key = e.substr(0, e.find('=') + 1);
        for (auto it = env_s.begin(); it != env_s.end();)
            it = it->compare(0, key.size(), key) == 0 ? env_s.erase(it) : it + 1;
        env_s.push_back(e);
    }
    std::vector<char *> envp;
    for (auto &e : env_s)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    int pipefd[2];
    ProcessResult r;
    if (pipe(pipefd) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        r.output = "cannot start " + path;
        return r;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        r.output.append(buf, (size_t)n);
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    return r;
}

std::vector<device::Event> Events(const std::string &kind_prefix)
{
    return device::ReadEvents(device::Store::Get(), 0, kind_prefix);
}

std::u16string U16(const std::string &utf8) { return device::ToUtf16(utf8); }

}  // namespace testing_support
