#pragma once
// Runs the game's own binary (HAYMAW_GAME_BINARY), as a player or a script starts it, for the tests of what a
// whole run does and says.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace game_binary {

struct Outcome {
    int exitCode = -1;   // -1: ended by a signal
    std::string output;  // its output and errors, as they came
};

// Runs the game with `args` and these variables set (an empty value unsets one), its output and errors read until
// it ends; `onLine(line, pid)` may act on each line read. A run that hangs is ended after two minutes, and one that
// reads without end runs out of memory at 8 GiB, so that it fails its test instead of holding every test up.
template <class OnLine>
Outcome Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, OnLine onLine) {
    int out[2];
    if (::pipe(out) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        for (const auto& [name, value] : env) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        ::alarm(120);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // Sanitizers reserve more address space than that.
        const rlimit memory{rlim_t{8} << 30, rlim_t{8} << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        std::vector<char*> argv{const_cast<char*>(HAYMAW_GAME_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(HAYMAW_GAME_BINARY, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    Outcome result;
    FILE* in = ::fdopen(out[0], "r");
    char line[4096];
    while (std::fgets(line, sizeof line, in)) {
        result.output += line;
        onLine(std::string(line), pid);
    }
    std::fclose(in);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace game_binary
