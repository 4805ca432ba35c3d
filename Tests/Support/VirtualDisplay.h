// A virtual X server (Xvfb at `xvfb`) on a free display, for one test; it ends with the object.
#pragma once

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace lumivale::testing {

// Starts Xvfb as a child process and lets it choose the display: the server writes the number to
// the descriptor given with -displayfd, and the constructor blocks until that line or end of file
// arrives. The destructor terminates and reaps the server.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const char* xvfb, const char* screen = "320x240x24") {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipe[1], 3);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::execl(xvfb, "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen,
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe[1]);
        char buffer[32] = {};
        std::size_t got = 0;
        // The number may come in pieces, and the last byte of the zeroed buffer stays free as the
        // terminator strcspn relies on.
        while (got < sizeof buffer - 1) {
            const auto n = ::read(pipe[0], buffer + got, sizeof buffer - 1 - got);
            if (n <= 0) break;
            got += std::size_t(n);
            if (std::memchr(buffer, '\n', got)) break;
        }
        ::close(pipe[0]);
        // Output "99\n" becomes ":99".
        if (got > 0) name_ = ":" + std::string(buffer, std::strcspn(buffer, "\n"));
    }
    ~VirtualDisplay() {
        // After a failed pipe or fork pid_ is -1, which kill would take as every process it may
        // signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Empty when the server did not start.
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace lumivale::testing
