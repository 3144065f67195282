#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestro {

// Another program started from this one, with variables added to this process's environment and
// its output discarded; ended and reaped when the object goes while it still runs.
class ChildProcess {
public:
    using Env = std::vector<std::pair<std::string, std::string>>;

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const std::string& path, const std::vector<std::string>& args, const Env& env);
    pid_t pid() const { return _pid; }
    bool running();
    void send(int signal) const;
    // The program (not the copy of this process before its exec) has its own handler for the signal in
    // place: not the default action, not ignored.
    bool catches(int signal) const;
    // Waits at most that long; the wait status once it has ended, nothing while it still runs.
    std::optional<int> wait_for_exit(double timeout_s);

private:
    std::string _path;
    pid_t _pid = -1;
    std::optional<int> _status;
};

}  // namespace kestro
