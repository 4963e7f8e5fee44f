#include "shellrun.h"

#include "measure.h"

#include <QFile>

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& text : strings)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

ShellRun runCommand(const ShellCommand& command) {
    std::vector<std::string> argv{QFile::encodeName(command.program).toStdString()};
    for (const QString& argument : command.arguments)
        argv.push_back(argument.toStdString());

    std::vector<std::string> envp;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const QString name = QString::fromStdString(text.substr(0, text.find('=')));
        if (!command.environment.contains(name))
            envp.push_back(text);
    }
    for (auto it = command.environment.cbegin(); it != command.environment.cend(); ++it)
        envp.push_back((it.key() + QLatin1Char('=') + it.value()).toStdString());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int pipeEnds[2] = {-1, -1};
    const std::string outFile = QFile::encodeName(command.standardOutputFile).toStdString();
    switch (command.standardOutput) {
    case ShellCommand::Output::Discard:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        break;
    case ShellCommand::Output::ToFile:
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        break;
    case ShellCommand::Output::Capture:
        if (pipe2(pipeEnds, O_CLOEXEC) != 0)
            return {};
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        break;
    }
    const std::string errFile = command.standardErrorFile.isEmpty()
                                    ? std::string("/dev/null")
                                    : QFile::encodeName(command.standardErrorFile).toStdString();
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);

    std::vector<char*> args = pointers(argv);
    std::vector<char*> env = pointers(envp);
    ShellRun run;
    pid_t pid = 0;
    run.spawnNs = measure::monotonicNs();
    const int spawned =
        posix_spawn(&pid, argv.front().c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] >= 0)
        close(pipeEnds[1]);
    if (spawned != 0) {
        if (pipeEnds[0] >= 0)
            close(pipeEnds[0]);
        return run;
    }
    if (pipeEnds[0] >= 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
            if (got > 0)
                run.standardOutput.append(buffer, got);
            else if (got == 0 || errno != EINTR)
                break;
        }
        close(pipeEnds[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.endNs = measure::monotonicNs();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
