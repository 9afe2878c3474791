// A running coredll_peer: the test writes commands to its standard input and
// reads one answer line per command.
#pragma once

#include <sys/types.h>

#include <string>

class PeerProcess {
public:
    PeerProcess();  // starts build/bin/coredll_peer against the current image
    ~PeerProcess();  // ends it (exit, then SIGKILL if it does not)
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Sends one command line.
    void Send(const std::string &line);
    // The next answer line, or "<eof>" when the peer has gone (or after
    // 30 seconds without an answer, so a test never hangs).
    std::string Line();
    std::string Ask(const std::string &line)
    {
        Send(line);
        return Line();
    }
    // Kills the peer with SIGKILL and reaps it.
    void Kill();
    // Asks the peer to exit and reaps it; its exit status.
    int Close();

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffered_;
};
