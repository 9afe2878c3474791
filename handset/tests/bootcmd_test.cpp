// handset boot as a process: the phone comes up on the image, other handset
// processes act on it (ui, shot, network call-in), and Ctrl-C (SIGINT),
// SIGTERM or handset ui stop end it cleanly with exit code 0.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "testing/testsupport.h"

// Runs `handset boot` as a child process and checks what further handset processes do to it.
// BootProcess starts the child with its output going to a file and polls that file; BootCmdTest
// runs the short-lived verbs and polls the event log. The tests first wait for "phone running",
// then act, then end the phone with a signal or `ui stop` and collect its exit code with Wait. The
// polling loops have deadlines, so a phone that hangs fails the test instead of blocking it.
extern char **environ;

namespace {

using testing_support::ProcessResult;

// A running handset boot, its output in a file.
class BootProcess {
public:
    // Returns whether the process could be spawned, which says nothing about the phone being up;
    // callers wait for "phone running" before they act on it.
    bool Start(const std::vector<std::string> &extra)
    {
        // Each BootProcess of a test writes to this same path, and O_TRUNC below empties it. Read
        // what is needed of one run's output before starting the next.
        out_ = std::string(getenv("HANDSET_IMAGE") ? getenv("HANDSET_IMAGE") : "/tmp") + "/boot.out";
        std::string exe = testing_support::BinDir() + "/handset";
        std::vector<std::string> args = {exe, "boot"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char *> argv;
        // argv borrows the characters of the strings in args, so args must stay unchanged and
        // alive until posix_spawn has returned.
        for (auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The order matters: descriptor 1 is opened on the file first, then 2 is made a copy of
        // it, so error messages land in the same file as the normal output.
        posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        const int rc = posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        return rc == 0;
    }
    std::string Output() const
    {
        std::string s;
        FILE *f = fopen(out_.c_str(), "r");
        if (!f)
            return s;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        fclose(f);
        return s;
    }
    bool WaitForOutput(const std::string &text, int timeout_ms = 10000) const
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        // The text is looked for before the clock is checked, so output that is already there
        // counts even with a timeout of 0.
        while (Output().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // The exit code, or -1 when it did not exit normally within the time
    // (it is killed then).
    int Wait(int timeout_ms = 10000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                // The killed child is still waited for, so that it does not stay behind as a
                // zombie.
                waitpid(pid_, &status, 0);
                pid_ = 0;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The child has been reaped and its number may be given to another process; 0 keeps the
        // destructor from killing that one.
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Call this between Start and Wait. Once pid_ is 0, kill would address the test's own process
    // group.
    void Signal(int sig) { kill(pid_, sig); }
    // Ends a phone that is still running when an ASSERT leaves the test early.
    ~BootProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = 0;
    std::string out_;
};

class BootCmdTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        ProcessResult r = Handset({"image", "init"});
        ASSERT_EQ(0, r.exit_code) << r.output;
    }
    ProcessResult Handset(const std::vector<std::string> &args) { return testing_support::RunProgram("handset", args); }
    // Runs `handset log --kind KIND` until it holds `text`.
    bool WaitForLog(const std::string &kind, const std::string &text, int timeout_ms = 10000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Handset({"log", "--kind", kind}).output.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

struct EndCase {
    const char *name;
    int signal;  // 0: handset ui stop
};

const EndCase kEnds[] = {{"CtrlC", SIGINT}, {"Terminate", SIGTERM}, {"UiStop", 0}};

class BootEndTest : public BootCmdTest, public ::testing::WithParamInterface<EndCase> {};

}  // namespace

TEST_P(BootEndTest, ThePhoneRunsUntilAskedToStopAndEndsCleanly)
{
    BootProcess boot;
    ASSERT_TRUE(boot.Start({}));
    ASSERT_TRUE(boot.WaitForOutput("phone running")) << boot.Output();
    // Another process types digits on the running phone and takes a picture.
    ASSERT_EQ(0, Handset({"ui", "key", "0x35"}).exit_code);
    ASSERT_TRUE(WaitForLog("smartdial.call", "RelayBuffer"));
    const std::string shot = image_dir() + "/shot.png";
    ProcessResult r = Handset({"shot", shot});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ(0, access(shot.c_str(), R_OK));

    if (GetParam().signal)
        boot.Signal(GetParam().signal);
    else
        ASSERT_EQ(0, Handset({"ui", "stop"}).exit_code);
    // Wait gives -1 for a process that a signal killed, so 0 shows that the phone caught the
    // signal and ended by itself.
    EXPECT_EQ(0, boot.Wait()) << boot.Output();
    EXPECT_NE(std::string::npos, boot.Output().find("phone stopped")) << boot.Output();
    EXPECT_TRUE(WaitForLog("phone.stopped", "phone.stopped"));
    // The screen is free again: another phone can boot.
    BootProcess again;
    // The file is emptied on this start, so the "phone running" awaited next comes from the second
    // phone.
    ASSERT_TRUE(again.Start({}));
    ASSERT_TRUE(again.WaitForOutput("phone running")) << again.Output();
    again.Signal(SIGINT);
    EXPECT_EQ(0, again.Wait());
}

INSTANTIATE_TEST_SUITE_P(Ends, BootEndTest, ::testing::ValuesIn(kEnds),
                         [](const ::testing::TestParamInfo<EndCase> &i) { return i.param.name; });

TEST_F(BootCmdTest, NetworkCallInRingsTheBootedPhone)
{
    BootProcess boot;
    ASSERT_TRUE(boot.Start({"--size", "480x800"}));
    ASSERT_TRUE(boot.WaitForOutput("phone running")) << boot.Output();
    ProcessResult r = Handset({"network", "call-in", "+49 30 1234567"});
    ASSERT_EQ(0, r.exit_code) << r.output;
    // The incoming call has to be in the log before the End key is sent, or there might be no call
    // yet to reject.
    ASSERT_TRUE(WaitForLog("phone.call.incoming", "+49 30 1234567"));
    EXPECT_TRUE(WaitForLog("phone.screen", "frame=8138"));
    EXPECT_TRUE(WaitForLog("led.command", "blink"));
    ASSERT_EQ(0, Handset({"ui", "key", "0x73"}).exit_code);  // End rejects
    EXPECT_TRUE(WaitForLog("phone.call.rejected", "+49 30 1234567"));
    boot.Signal(SIGINT);
    EXPECT_EQ(0, boot.Wait());
}

TEST_F(BootCmdTest, WrongArgumentsAndABusyScreenAreRefused)
{
    // These three run while no phone is up, so exit code 2 comes from the command line and not
    // from a screen in use.
    EXPECT_EQ(2, Handset({"boot", "--size", "100x100"}).exit_code);
    EXPECT_EQ(2, Handset({"boot", "extra"}).exit_code);
    EXPECT_EQ(2, Handset({"network", "call-in"}).exit_code);
    BootProcess boot;
    ASSERT_TRUE(boot.Start({}));
    ASSERT_TRUE(boot.WaitForOutput("phone running")) << boot.Output();
    ProcessResult second = Handset({"boot"});
    EXPECT_EQ(1, second.exit_code);
    EXPECT_NE(std::string::npos, second.output.find("cannot boot the phone: cannot take the screen")) << second.output;
    boot.Signal(SIGTERM);
    EXPECT_EQ(0, boot.Wait());
}
