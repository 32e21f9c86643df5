/*
 * Starts programs with posix_spawn and gathers what they print. spawnChild builds the argument and
 * environment arrays and wires the three standard streams before the start. It does not wait, so
 * its caller has to reap the process. runChild builds on it: output and errors go to files in a
 * temporary folder, and both are read back after the exit.
 */
#include "support/child_process.h"

#include "platform/files.h"
#include "support/temp_dir.h"

#include <cstdlib>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;  // POSIX leaves its declaration to the program

namespace velnarod::test {

std::map<std::string, std::string> currentEnvironment() {
    std::map<std::string, std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        // The first '=' splits an entry, so "A=b=c" gives the name "A" and the value "b=c". An
        // entry without one is left out.
        if (eq != std::string::npos) {
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    return env;
}

namespace {

std::vector<std::string> environmentEntries(const std::map<std::string, std::string>& env) {
    std::vector<std::string> entries;
    for (const auto& [k, v] : env) {
        entries.push_back(k + "=" + v);
    }
    return entries;
}

// The pointers lead into the given strings, so that vector must outlive the result and stay
// unchanged while it is in use. The null at the end is how posix_spawn finds where the list stops.
std::vector<char*> pointerArray(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// This only records what to do; the child carries it out at its start, so our own descriptors are
// not touched.
void connect(posix_spawn_file_actions_t& actions, int target, const ChildStream& stream) {
    if (stream.fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stream.fd, target);
    } else if (!stream.file.empty()) {
        posix_spawn_file_actions_addopen(&actions, target, stream.file.c_str(), O_WRONLY | O_CREAT,
                                         0600);
    } else {
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                         target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
}

}  // namespace

int spawnChild(const std::string& program, const std::vector<std::string>& args,
               const std::optional<std::map<std::string, std::string>>& env,
               const ChildStreams& streams) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    connect(actions, 0, streams.in);
    connect(actions, 1, streams.out);
    connect(actions, 2, streams.err);

    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv = pointerArray(argStore);
    std::vector<std::string> envStore = environmentEntries(env ? *env : currentEnvironment());
    std::vector<char*> envp = pointerArray(envStore);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number instead of setting errno, so anything but 0 means there
    // is no process to wait for.
    return rc == 0 ? pid : -1;
}

ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env) {
    TempDir capture;
    const std::string outPath = capture.file("out"), errPath = capture.file("err");
    ChildResult result;
    // Files take output of any length, so the child cannot block on a full pipe while waitpid
    // waits for it.
    const int pid = spawnChild(program, args, env, {{}, fileStream(outPath), fileStream(errPath)});
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    result.out = readWholeFile(outPath);
    result.err = readWholeFile(errPath);
    return result;
}

}  // namespace velnarod::test
