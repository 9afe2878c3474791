// What the screen's tests share with their peer process: the colour of each
// published frame, and a child process spoken to through its stdin and
// stdout.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

extern char **environ;

namespace screen_frames {

// A colour that differs from one frame to the next (XRGB, top byte 0).
inline uint32_t FrameColour(uint32_t n) { return ((n + 1) * 0x9E3779B1u) & 0x00FFFFFFu; }

// A program of the build started with pipes to its stdin and stdout. The
// destructor closes its stdin (the peer then ends) and reaps it.
class Child {
public:
    Child(const std::string &program, const std::vector<std::string> &args)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &a : all)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Child()
    {
        if (stdin_ >= 0)
            close(stdin_);
        Wait();
        if (stdout_ >= 0)
            close(stdout_);
    }
    pid_t pid() const { return pid_; }
    // The next line it prints ("" when it ended first).
    std::string Line()
    {
        std::string line;
        char c;
        while (read(stdout_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    void Kill()
    {
        if (pid_ > 0)
            kill(pid_, SIGKILL);
        Wait();
    }
    // Its exit status (as waitpid's), once it has ended.
    int Wait()
    {
        if (pid_ > 0) {
            waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1;
    int status_ = 0;
};

}  // namespace screen_frames
