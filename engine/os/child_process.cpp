/*
 * Runs a program by fork and exec and follows it by polling. _pid and _status hold the state:
 * start sets the pid, and running both asks and reaps, storing the wait status once the child has
 * ended. send and the destructor go by that stored status, so a pid already reaped, which the
 * system may reuse, gets no signal.
 */
#include "engine/os/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kestro {

namespace {
constexpr auto POLL_STEP = std::chrono::milliseconds(5);
}  // namespace

ChildProcess::~ChildProcess() {
    if (!running()) return;
    // SIGKILL cannot be caught, so the blocking wait that follows comes to an end; that wait keeps
    // a zombie from staying behind.
    send(SIGKILL);
    int status = 0;
    ::waitpid(_pid, &status, 0);
}

bool ChildProcess::start(const std::string& path, const std::vector<std::string>& args, const Env& env) {
    _status.reset();
    _path = path;
    _pid = ::fork();
    if (_pid < 0) return false;
    if (_pid == 0) {
        // As from a shell: default actions and nothing blocked, whatever this process ignores or blocks.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
        // Runs in the child, so this process's own environment stays as it was.
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    return true;
}

bool ChildProcess::running() {
    if (_pid <= 0 || _status) return false;
    int status = 0;
    if (::waitpid(_pid, &status, WNOHANG) != _pid) return true;
    // A program that could not be executed shows up here as exit code 127, since start had already
    // returned true.
    _status = status;
    return false;
}

void ChildProcess::send(int signal) const {
    if (_pid > 0 && !_status) ::kill(_pid, signal);
}

bool ChildProcess::catches(int signal) const {
    // Until its exec the child is a copy of this process, with this process's handlers.
    std::error_code error;
    const std::string proc = "/proc/" + std::to_string(_pid);
    if (!std::filesystem::equivalent(proc + "/exe", _path, error)) return false;
    std::ifstream status(proc + "/status");
    // SigCgt is a hex mask with signal n at bit n - 1: SIGTERM, 15, is 0x4000.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::strtoull(line.c_str() + 7, nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

std::optional<int> ChildProcess::wait_for_exit(double timeout_s) {
    // The loop asks running() before the clock, so a timeout of 0 still notices a child that has
    // ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(POLL_STEP);
    return _status;
}

}  // namespace kestro
