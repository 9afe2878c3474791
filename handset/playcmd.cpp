// handset play FILE: plays a scenario (scenario.h) on a copy of the image.
//
// The verb reads and checks the whole file first (exit 2 with every line
// that cannot be read, before anything runs), copies the image into a
// temporary folder (the database as one moment left it, and root/), and
// starts itself on the copy as the player: a process of its own that boots
// the phone in itself, owning the copy's screen, and drives it through
// in-process automation (player.h). The user's image is only read, so a
// phone may be running on it meanwhile, and every play starts from the
// same device.
//
// This process watches the player: the player names each step's line on a
// pipe before playing it, so a player that crashes or outlives the bound
// of its steps is reported with the line it was playing (and ended); then
// the copy is removed (--keep leaves it, to look at its log). The exit code
// is the player's: 0 every step passed, 1 the first failure, 2 a file that
// cannot be read.

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli.h"
#include "device/store.h"
#include "fileio.h"
#include "imagefiles.h"
#include "player.h"
#include "scenario.h"

extern char **environ;

namespace handset {
namespace {

// A scenario is a small text file.
const InputKind kScenarioInput = {"scenario file", (size_t)1 << 20, nullptr};

// The file in a copy that marks it as one: only there does the player play.
const char kCopyMark[] = "handset-play.copy";

// The most the player may take: its steps' bounds, the phone's boot and
// shutdown, and a margin for a slow machine.
int BoundMs(const std::vector<Step> &steps)
{
    long ms = 30000;
    for (const Step &s : steps) {
        bool waits = s.kind == StepKind::Wait || s.kind == StepKind::WaitUntil || s.kind == StepKind::Expect;
        ms += waits ? s.ms + 1000 : 2 * 5000;
    }
    return ms > INT_MAX ? INT_MAX : (int)ms;
}

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

void RemoveTree(const std::string &dir) { nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

// The image copied into a new folder of the temporary folder: its
// database as one moment left it, and its file system.
bool CopyImage(const Context &ctx, std::string *copy, std::string *why)
{
    int code;
    device::Store *store = OpenImage(ctx, &code);
    if (!store) {
        *why = "";
        return false;
    }
    const char *tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/handset-play-XXXXXX";
    if (!mkdtemp(&tmpl[0])) {
        *why = "cannot make a folder for the copy of the image (" + tmpl + "): " + SystemCause(errno);
        return false;
    }
    *copy = tmpl;
    if (store->Snapshot(*copy + "/device.db", why) != device::Status::Ok) {
        *why = "cannot copy the image's database: " + *why;
        return false;
    }
    struct stat st;
    const std::string root = ctx.image + "/root";
    if (mkdir((*copy + "/root").c_str(), 0777) != 0) {
        *why = "cannot make " + *copy + "/root: " + SystemCause(errno);
        return false;
    }
    if (stat(root.c_str(), &st) == 0 && CopyTreeFolded(root, *copy + "/root", why) < 0) {
        *why = "cannot copy the image's files: " + *why;
        return false;
    }
    if (!WriteFileReplacing(*copy + "/" + kCopyMark, ctx.image + "\n", why))
        return false;
    return true;
}

std::string SourceOf(const std::vector<Step> &steps, int line)
{
    for (const Step &s : steps)
        if (s.line == line)
            return ": " + s.source;
    return "";
}

// Starts the player on the copy and watches it; the player's exit code.
int Watch(const Context &ctx, const std::string &file, const std::string &copy, const std::vector<Step> &steps,
          const Args &passed)
{
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0)
        return Fail("cannot start the player: " + SystemCause(errno));
    // The player gets the pipe's writing end; it marks it close-on-exec
    // itself, so the programs it starts do not hold it.
    fcntl(pipefd[1], F_SETFD, 0);
    char *self = realpath("/proc/self/exe", nullptr);
    std::vector<std::string> argv_s = {self ? self : "handset", "--image", copy, "play", "--on-copy",
                                       "--progress-fd", std::to_string(pipefd[1])};
    free(self);
    argv_s.insert(argv_s.end(), passed.begin(), passed.end());
    argv_s.push_back("--");
    argv_s.push_back(file);
    std::vector<char *> argv;
    for (auto &a : argv_s)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    // Ctrl-C ends the player; this process goes on to remove the copy.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    struct sigaction ignore = {}, old_int = {}, old_term = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGTERM, &ignore, &old_term);
    fflush(stdout);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGTERM, &old_term, nullptr);
        return Fail("cannot start the player: " + SystemCause(rc));
    }

    const int bound = BoundMs(steps);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound);
    int line = 0;
    std::string pending;
    bool timed_out = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        struct pollfd p = {pipefd[0], POLLIN, 0};
        int n = poll(&p, 1, (int)std::min<long long>(left.count(), 1000));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            continue;
        char buf[256];
        ssize_t got = read(pipefd[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(buf, (size_t)got);
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            line = atoi(pending.substr(0, nl).c_str());
            pending.erase(0, nl + 1);
        }
    }
    close(pipefd[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    (void)ctx;
    const std::string where = file + (line ? ":" + std::to_string(line) + SourceOf(steps, line) : std::string());
    if (timed_out)
        return Fail(where + ": the player did not finish within " + std::to_string(bound / 1000) +
                    " s, the most its steps may take, and was ended");
    if (WIFSIGNALED(status))
        return Fail(where + ": the player was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                    strsignal(WTERMSIG(status)) + ")");
    return WIFEXITED(status) ? WEXITSTATUS(status) : kExitFailed;
}

// The player's side: plays on the copy this process was started on.
int PlayOnCopy(const Context &ctx, const std::string &file, const std::vector<Step> &steps, const PlayOptions &base,
               int progress_fd)
{
    struct stat st;
    if (stat((ctx.image + "/" + kCopyMark).c_str(), &st) != 0)
        return Fail("--on-copy plays only on a copy of an image that handset play made; " + ctx.image + " is none");
    PlayOptions options = base;
    options.file = file;
    if (progress_fd >= 0) {
        fcntl(progress_fd, F_SETFD, FD_CLOEXEC);
        options.on_step = [progress_fd](int line) {
            std::string text = std::to_string(line) + "\n";
            ssize_t ignored = write(progress_fd, text.data(), text.size());
            (void)ignored;
        };
    }
    return PlayScenario(ctx, steps, options);
}

}  // namespace

void PrintPlayHelp()
{
    printf("\n"
           "A scenario is a text file, one step a line; # starts a comment line.\n"
           "  press KEY [down|up]          0-9 star pound talk end vt (the video-call key) soft1\n"
           "                               soft2 up down left right action back esc home, or a\n"
           "                               virtual key (0x72)\n"
           "  tap id N | tap \"TEXT\" | tap X Y\n"
           "  type \"TEXT\" [into id N]\n"
           "  choose \"ITEM\"|index I [in id N]   a combo box, list box or list view entry\n"
           "  tab \"TEXT\"|index I             a tab of the property sheet in front\n"
           "  rotate [WIDTHxHEIGHT]   sip up|down   battery PERCENT [STATE] | battery none\n"
           "  network call-in NUMBER | network set|fail-next|delay|silent|fault ...\n"
           "  setting NAME VALUE      open options      shot NAME.png\n"
           "  reg set KEY NAME REG_DWORD NUMBER | reg set KEY NAME REG_SZ \"TEXT\"\n"
           "  wait DURATION | wait until CONDITION [within DURATION]\n"
           "  expect CONDITION [within DURATION]\n"
           "Conditions: text \"TEXT\", no text \"TEXT\", event KIND [KEY=VALUE...],\n"
           "led off|blink1|blink2, reg KEY NAME DATA, checked id N, unchecked id N.\n"
           "A DURATION is 500ms or 2s (at most 60 s); conditions wait 5 s unless told.\n"
           "Each event counts once: an event condition takes the earliest matching event\n"
           "since the play started that no earlier condition took.\n"
           "Pictures go to --pictures DIR (the current folder by default); with it a\n"
           "failure leaves a picture of the screen there too. --keep keeps the copy of\n"
           "the image the scenario played on.\n");
}

int RunPlay(const Context &ctx, Args args)
{
    bool missing = false;
    const bool keep = TakeFlag(args, "--keep");
    const bool verbose = TakeFlag(args, "--verbose");
    const bool on_copy = TakeFlag(args, "--on-copy");
    std::string pictures, progress;
    if (!TakeOption(args, "--pictures", &pictures, &missing) && missing)
        return UsageError(ctx, "--pictures needs a folder");
    if (!TakeOption(args, "--progress-fd", &progress, &missing) && missing)
        return UsageError(ctx, "--progress-fd needs a number");
    std::string stray = StrayOption(args);
    if (!stray.empty())
        return UsageError(ctx, "unknown option " + stray);
    if (!args.empty() && args[0] == "--")
        args.erase(args.begin());
    if (args.size() != 1)
        return UsageError(ctx, "play takes the scenario file");
    const std::string file = args[0];

    std::string text, why;
    if (!ReadInputFile(file, kScenarioInput, &text, &why)) {
        Fail(why);
        return kExitUsage;
    }
    std::vector<Step> steps;
    std::vector<ScenarioError> errors;
    if (!ParseScenario(text, &steps, &errors)) {
        for (const ScenarioError &e : errors)
            Fail(file + ":" + std::to_string(e.line) + ": " + e.why);
        Fail(file + ": " + std::to_string(errors.size()) + (errors.size() == 1 ? " line" : " lines") +
             " cannot be read; nothing was played");
        return kExitUsage;
    }
    if (!pictures.empty()) {
        struct stat st;
        if (stat(pictures.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return UsageError(ctx, "--pictures " + pictures + ": no such folder");
    }

    PlayOptions options;
    options.pictures = pictures;
    options.verbose = verbose;
    if (on_copy) {
        uint32_t fd = 0;
        if (!progress.empty() && (!ParseUint32(progress, &fd) || fd > INT_MAX))
            return UsageError(ctx, "--progress-fd needs a number");
        return PlayOnCopy(ctx, file, steps, options, progress.empty() ? -1 : (int)fd);
    }

    int code;
    if (!RequireImage(ctx, &code))
        return code;
    std::string copy;
    if (!CopyImage(ctx, &copy, &why)) {
        if (!copy.empty())
            RemoveTree(copy);
        return why.empty() ? kExitFailed : Fail("cannot copy the image at " + ctx.image + ": " + why);
    }
    Args passed;
    if (verbose)
        passed.push_back("--verbose");
    if (!pictures.empty()) {
        char *abs = realpath(pictures.c_str(), nullptr);
        passed.push_back("--pictures");
        passed.push_back(abs ? abs : pictures);
        free(abs);
    }
    code = Watch(ctx, file, copy, steps, passed);
    if (keep)
        printf("the copy of the image is kept at %s (handset --image %s log shows its events)\n", copy.c_str(),
               copy.c_str());
    else
        RemoveTree(copy);
    return code;
}

}  // namespace handset
