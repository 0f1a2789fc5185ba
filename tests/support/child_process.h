// A part of a test run in a process of its own, forked from the test's: what it leaves when it
// ends, by itself or killed, is what a program's end leaves. The child shares nothing with the
// test but the files; it ends with its body's result as its exit code, without running the
// test's clean-ups.
#pragma once

#include <csignal>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// How a child ended.
struct ChildEnd {
    bool exited = false; // by itself, with `code`
    int code = -1;
    bool killed = false; // by SIGKILL, its own or the test's
};

// Starts `body` in a forked process; -1 when none could be forked. The test's other threads
// stay behind: the body touches nothing of theirs.
inline pid_t StartChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    return child;
}

namespace child_detail {

inline ChildEnd EndOf(int status) {
    ChildEnd end;
    end.exited = WIFEXITED(status);
    if (end.exited) end.code = WEXITSTATUS(status);
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return end;
}

} // namespace child_detail

// True once the child has ended by itself, its end in `end`; false while it runs.
inline bool ChildEnded(pid_t child, ChildEnd& end) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) != child) return false;
    end = child_detail::EndOf(status);
    return true;
}

// Waits for the child's end; with `kill_first` it is killed with SIGKILL first.
inline ChildEnd EndChild(pid_t child, bool kill_first) {
    if (child <= 0) return {};
    if (kill_first) kill(child, SIGKILL);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return {};
    return child_detail::EndOf(status);
}

// Runs `body` in a child and waits for its end.
inline ChildEnd RunInChild(const std::function<int()>& body) {
    return EndChild(StartChild(body), /*kill_first=*/false);
}

} // namespace testing_support
