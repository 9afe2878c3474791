/*
 * Gives each test its own device image and runs device programs against it as child processes.
 * ScopedImage switches the process to a temporary folder and puts the earlier image back when it
 * goes. RunProgramWith forks, prepares the child, collects its output through a pipe and turns its
 * end into a ProcessResult; RunProgram is the same with default options, and UnwritableImage uses
 * it to provision an image. The child steps and UnprivilegedRunBlocker share DropPrivileges, and
 * the folder walks share the small nftw callbacks.
 */
#include "testsupport.h"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "coredll/platform.h"
#include "device/text.h"

extern char **environ;

namespace testing_support {
namespace {

// A nonzero return stops an nftw walk, so the first entry that cannot be removed ends the
// clean-up.
int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

// Keeps the read, execute and special bits: 0644 becomes 0444 and 0755 becomes 0555, so folders
// can still be entered. Returning 0 keeps the walk going even when a chmod fails.
int ClearWriteBits(const char *path, const struct stat *st, int, struct FTW *)
{
    chmod(path, st->st_mode & 07555);
    return 0;
}

int GiveOwnerWrite(const char *path, const struct stat *st, int, struct FTW *)
{
    chmod(path, (st->st_mode & 07777) | S_IWUSR);
    return 0;
}

constexpr uid_t kUnprivilegedId = 65534;

// In a forked child: becomes the unprivileged user when the test runs as
// root. Only async-signal-safe calls. Returns 0 or the errno of the failure.
int DropPrivileges()
{
    if (geteuid() != 0)
        return 0;
    // The order matters: groups first, then gid, then uid, because after setuid the process no
    // longer has the right to change its groups.
    gid_t gid = kUnprivilegedId;
    if (setgroups(1, &gid) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0)
        return errno ? errno : EPERM;
    return 0;
}

}  // namespace

ScopedImage::ScopedImage()
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char tmpl[] = "/tmp/handset-test-XXXXXX";
    char *d = mkdtemp(tmpl);
    dir_ = d ? d : "/tmp/handset-test-fallback";
    if (const char *prev = getenv("HANDSET_IMAGE")) {
        previous_ = prev;
        had_previous_ = true;
    }
    device::SwitchImage(dir_);
}

ScopedImage::~ScopedImage()
{
    // Flushed while this image is still the current one and its folder still exists.
    device::FlushEvents();
    device::SwitchImage(had_previous_ ? previous_ : std::string());
    // FTW_DEPTH visits a folder after its contents, as remove() only takes empty folders; FTW_PHYS
    // does not follow symbolic links out of the image.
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
    return RunProgramWith(name, args, env, RunOptions());
}

ProcessResult RunProgramWith(const std::string &name, const std::vector<std::string> &args,
                             const std::vector<std::string> &env, const RunOptions &options)
{
    device::FlushEvents();
    std::string path = BinDir() + "/" + name;
    std::vector<std::string> argv_s = {path};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    // These pointers refer into argv_s, which must not change from here on. Both arrays are built
    // before the fork, so the child needs no allocation.
    std::vector<char *> argv;
    for (auto &a : argv_s)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_s;
    for (char **e = environ; *e; ++e)
        env_s.push_back(*e);
    for (const auto &e : env) {
        // The key keeps its "=": "HANDSET_IMAGE=/x" gives "HANDSET_IMAGE=", which replaces that
        // variable but leaves one whose name is merely longer.
        std::string key = e.substr(0, e.find('=') + 1);
        for (auto it = env_s.begin(); it != env_s.end();)
            it = it->compare(0, key.size(), key) == 0 ? env_s.erase(it) : it + 1;
        env_s.push_back(e);
    }
    std::vector<char *> envp;
    for (auto &e : env_s)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    // The output pipe, and a pipe on which the child reports a failure to
    // start (closed unread by a successful exec).
    int pipefd[2], errfd[2], gate[2] = {-1, -1};
    ProcessResult r;
    // Close-on-exec keeps the pipe ends themselves out of the program; the copies dup2 makes as
    // descriptors 1 and 2 lack the flag and stay open.
    if (pipe2(pipefd, O_CLOEXEC) != 0)
        return r;
    if (pipe2(errfd, O_CLOEXEC) != 0) {
        close(pipefd[0]);
        close(pipefd[1]);
        return r;
    }
    if (options.before_start && pipe2(gate, O_CLOEXEC) != 0) {
        for (int fd : {pipefd[0], pipefd[1], errfd[0], errfd[1]})
            close(fd);
        return r;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (gate[0] >= 0) {
            // Waits until the parent's before_start has run (or it is gone).
            char go;
            // Without closing its own copy of the write end, the child would never see end of file
            // on the gate, which is what releases it.
            close(gate[1]);
            ssize_t ignored = read(gate[0], &go, 1);
            (void)ignored;
        }
        int err = options.unprivileged ? DropPrivileges() : 0;
        if (!err && options.file_size_limit > 0) {
            struct rlimit limit = {(rlim_t)options.file_size_limit, (rlim_t)options.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                err = errno;
        }
        if (!err && (dup2(pipefd[1], 1) < 0 || dup2(pipefd[1], 2) < 0))
            err = errno;
        if (!err) {
            execve(path.c_str(), argv.data(), envp.data());
            err = errno;
        }
        ssize_t ignored = write(errfd[1], &err, sizeof err);
        (void)ignored;
        // _exit skips the exit handlers and stdio buffers copied from the test process.
        _exit(127);
    }
    // The parent must drop its write ends, or its reads below would never reach end of file.
    close(pipefd[1]);
    close(errfd[1]);
    if (gate[0] >= 0) {
        close(gate[0]);
        if (pid > 0)
            options.before_start(pid);
        close(gate[1]);
    }
    int start_error = 0;
    // Blocks until the child execs, which closes the pipe and reads as 0 bytes, or sends a whole
    // errno value.
    bool not_started = pid < 0 || read(errfd[0], &start_error, sizeof start_error) == (ssize_t)sizeof start_error;
    close(errfd[0]);
    if (not_started) {
        close(pipefd[0]);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        r.output = "cannot start " + path + ": " + strerror(pid < 0 ? errno : start_error);
        return r;
    }
    auto until = start + std::chrono::seconds(options.wait_limit_s);
    char buf[4096];
    for (;;) {
        int wait_ms = -1;
        if (options.wait_limit_s > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            // With a 2 s limit and 500 ms gone, poll waits 1500 ms; past the limit it gets 0 and
            // returns at once.
            wait_ms = left.count() > 0 ? (int)left.count() : 0;
        }
        struct pollfd pfd = {pipefd[0], POLLIN, 0};
        int ready = poll(&pfd, 1, wait_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            // Still running at the limit (or still holding the pipe).
            kill(pid, SIGKILL);
            r.killed = true;
            break;
        }
        ssize_t n = ready > 0 ? read(pipefd[0], buf, sizeof buf) : -1;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        r.output.append(buf, (size_t)n);
    }
    close(pipefd[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // A program killed at the limit normally ends here with signal 9, and exit_code stays -1.
    if (WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    return r;
}

std::string UnprivilegedRunBlocker(const std::string &name, const std::string &folder)
{
    std::string path = BinDir() + "/" + name;
    pid_t pid = fork();
    if (pid == 0) {
        int err = DropPrivileges();
        if (err)
            _exit(1);
        // access() checks the real user id, which setuid also changed if the test was root. The
        // exit codes 1 to 3 carry the reason to the switch below.
        _exit(access(path.c_str(), X_OK) != 0 ? 2 : access(folder.c_str(), X_OK) != 0 ? 3 : 0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return "cannot start a process";
    switch (WEXITSTATUS(status)) {
    case 0:
        return std::string();
    case 1:
        return "cannot become the unprivileged user (uid 65534)";
    case 2:
        return path + " cannot be run by the unprivileged user";
    default:
        return folder + " cannot be reached by the unprivileged user";
    }
}

UnwritableImage::UnwritableImage()
{
    char tmpl[] = "/tmp/handset-ro-XXXXXX";
    char *d = mkdtemp(tmpl);
    if (!d)
        return;
    top_ = d;
    // The image is a subfolder, so Seal() leaves top_ alone; mkdtemp makes top_ private, hence the
    // chmod to 0755.
    dir_ = top_ + "/image";
    // Provisioned by its own process, which leaves the write-ahead log and
    // its index behind as every program of the image does.
    ok_ = chmod(d, 0755) == 0 && RunProgram("handset", {"image", "init"}, {"HANDSET_IMAGE=" + dir_}).exit_code == 0;
}

UnwritableImage::~UnwritableImage()
{
    if (top_.empty())
        return;
    // Entries cannot be removed from a folder without write permission, except by root, so the
    // owner's bits come back first.
    Unseal();
    nftw(top_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void UnwritableImage::Seal() { nftw(dir_.c_str(), ClearWriteBits, 16, FTW_PHYS); }

void UnwritableImage::Unseal() { nftw(dir_.c_str(), GiveOwnerWrite, 16, FTW_PHYS); }

std::vector<device::Event> Events(const std::string &kind_prefix)
{
    return device::ReadEvents(device::Store::Get(), 0, kind_prefix);
}

std::u16string U16(const std::string &utf8) { return device::ToUtf16(utf8); }

std::string CheckImage(const std::string &dir)
{
    std::string error, report;
    // A store handle of its own, closed on return; the process's current image is not switched.
    std::unique_ptr<device::Store> s(device::Store::Open(dir, &error));
    if (!s)
        return error;
    if (s->CheckIntegrity(&report) != device::Status::Ok)
        return "the check failed: " + report;
    return report;
}

}  // namespace testing_support
