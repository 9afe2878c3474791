/*
 * Runs the coredll_peer program as a child whose standard input and output are two pipes, so a
 * test can talk to a second process line by line. The constructor makes the pipes, forks and
 * execs; Send writes whole lines, and Line collects the answers in buffered_ until one is
 * complete. Close asks the child to exit and Kill forces it; whichever reaps it sets pid_ to -1,
 * so ending it again does nothing.
 */
#include "peer_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "testing/testsupport.h"

PeerProcess::PeerProcess()
{
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0)
        return;
    if (pipe(from_child) != 0) {
        close(to_child[0]);
        close(to_child[1]);
        return;
    }
    // Queued events of this process go out before the child starts.
    device::FlushEvents();
    std::string path = testing_support::BinDir() + "/coredll_peer";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        close(to_child[0]);
        close(to_child[1]);
        close(from_child[0]);
        close(from_child[1]);
        execl(path.c_str(), path.c_str(), (char *)nullptr);
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // The parent must drop its copy of the child's write end, or Line would never see end of file
    // after the child dies.
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    pid_ = pid;
    // Process-wide: a write to a dead peer then fails with an error, which ends Send quietly,
    // instead of killing the test.
    signal(SIGPIPE, SIG_IGN);
}

PeerProcess::~PeerProcess()
{
    if (pid_ > 0 && Close() == -1)
        Kill();
    if (in_ >= 0)
        close(in_);
    if (out_ >= 0)
        close(out_);
}

void PeerProcess::Send(const std::string &line)
{
    std::string l = line + "\n";
    size_t off = 0;
    while (in_ >= 0 && off < l.size()) {
        ssize_t n = write(in_, l.data() + off, l.size() - off);
        if (n <= 0)
            return;
        off += (size_t)n;
    }
}

std::string PeerProcess::Line()
{
    for (;;) {
        size_t nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        if (out_ < 0)
            return "<eof>";
        struct pollfd p = {out_, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0)
            return "<eof>";
        char buf[4096];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0)
            return "<eof>";
        buffered_.append(buf, (size_t)n);
    }
}

void PeerProcess::Kill()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

int PeerProcess::Close()
{
    if (pid_ <= 0)
        return -1;
    Send("exit");
    close(in_);
    in_ = -1;
    // Give it a few seconds to exit on its own.
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // 500 rounds of 10 ms give the child about 5 seconds.
        usleep(10000);
    }
    return -1;
}
