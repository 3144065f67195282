#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/render_gl_context.h"

// Starts the real executable with no display and no sound device, lets it draw, then stops it the way
// a desktop session does.
TEST(KestroApp, RunsHeadlessAndExitsCleanlyOnSigterm) {
    // The game needs what the render tests need: without a GL context it cannot run here at all.
    if (!render_test_window()) GTEST_SKIP() << "no headless GL context: the game cannot run on this machine";
    namespace fs = std::filesystem;
    fs::path user = fs::temp_directory_path() / ("kestro_app_" + std::to_string(::getpid()));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("KESTRO_USER_DIR", user.c_str(), 1);
        execl(KESTRO_BINARY, KESTRO_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the game quit before it was asked to";
    kill(pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done == 0) kill(pid, SIGKILL);
    ASSERT_EQ(done, pid) << "no exit within 20 s of SIGTERM";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fs::remove_all(user);
}
