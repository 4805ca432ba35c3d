// The development install script as it is built, run against fake system commands: it installs the
// programs of the build tree that holds the given helper, whatever that tree is called, and never
// those of another folder. Every command it runs is a fake on a PATH of fakes alone, so nothing
// here touches the machine, whoever runs it.
#include "LumivaleAppKit/HelperInstallation/ScriptPrivilegedInstaller.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spawn.h>

#include <vector>

extern char** environ;

namespace lumivale {
namespace {

namespace fs = std::filesystem;
using namespace lumivale::testing;

void writeExecutable(const fs::path& path, const std::string& text) {
    writeFile(path, text);
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

struct ScriptRun {
    int status = -1;
    std::string output;
    std::vector<std::vector<std::string>> installs; // the arguments of every install command
};

class DevelopmentInstallScript : public ::testing::Test {
protected:
    DevelopmentInstallScript() {
        // `install` records its arguments, each ended by a NUL, the call ended by a \1 byte.
        writeExecutable(fakes / "install",
                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done >> \"$INSTALL_LOG\"\n"
                        "printf '\\1' >> \"$INSTALL_LOG\"\n");
        writeExecutable(fakes / "id", "#!/bin/sh\necho 0\n");
        writeExecutable(fakes / "mktemp", "#!/bin/sh\nexec /bin/mktemp \"$SCRATCH/unit.XXXXXX\"\n");
        for (const char* real : {"cat", "dirname"})
            writeExecutable(fakes / real, std::string("#!/bin/sh\nexec /usr/bin/") + real + " \"$@\"\n");
        for (const char* quiet : {"chmod", "mv", "systemctl", "rm"}) writeExecutable(fakes / quiet, "#!/bin/sh\n");
    }

    // A build tree with the helper, the script its unit runs after it ends, the application and the
    // tool, each executable.
    void makeBuildTree(const fs::path& build) {
        for (const char* program : {"Sources/LumivaleHelper/lumivale-helper", "Packaging/helper-exited",
                                    "Sources/LumivaleApp/lumivale-app", "Sources/LumivaleCLI/lumivale"})
            writeExecutable(build / program, "#!/bin/sh\n");
    }

    // Runs the script with the helper's path as its argument, in the working folder given.
    ScriptRun install(const std::string& helper, const fs::path& workingFolder = "/") {
        const auto log = folder / "install.log";
        fs::remove(log);
        const std::string script = ScriptPrivilegedInstaller::buildTreePaths().installScript.string();
        std::vector<std::string> arguments{"/bin/sh", script, helper};
        std::vector<std::string> environment{"PATH=" + fakes.string(), "INSTALL_LOG=" + log.string(),
                                             "SCRATCH=" + folder.path().string()};
        std::vector<char*> argv, envp;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (auto& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);

        int output[2];
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_adddup2(&actions, output[1], 2);
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        pid_t child = -1;
        EXPECT_EQ(::posix_spawn(&child, "/bin/sh", &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        ScriptRun run;
        char buffer[4096];
        for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;)
            run.output.append(buffer, static_cast<std::size_t>(got));
        ::close(output[0]);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

        const std::string calls = fs::exists(log) ? readFile(log) : std::string();
        std::vector<std::string> current;
        std::string argument;
        for (const char c : calls) {
            if (c == '\0') {
                current.push_back(argument);
                argument.clear();
            } else if (c == '\1') {
                run.installs.push_back(current);
                current.clear();
            } else {
                argument += c;
            }
        }
        return run;
    }

    TemporaryFolder folder;
    fs::path fakes = folder / "fakes";
};

// The build folder's name ends the tree's path, so a name ending in a line break once lost it and
// named the folder beside it.
TEST_F(DevelopmentInstallScript, InstallsTheProgramsOfTheHelpersOwnBuildTreeWhateverItIsCalled) {
    for (const std::string name : {"build\n", "\nbuild", "my build", "it's \"$(id)\" `x`", "-build", "build\n\n"}) {
        SCOPED_TRACE(name);
        const auto build = folder / name;
        makeBuildTree(build);
        makeBuildTree(folder / "build"); // the folder a lost line break would name
        const ScriptRun run = install((build / "Sources/LumivaleHelper/lumivale-helper").string());
        EXPECT_EQ(run.status, 0) << run.output;
        std::vector<std::string> sources;
        for (const auto& call : run.installs)
            if (call.size() >= 2 && call[call.size() - 2].starts_with(folder.path().string()))
                sources.push_back(call[call.size() - 2]);
        EXPECT_EQ(sources, (std::vector<std::string>{(build / "Sources/LumivaleHelper/lumivale-helper").string(),
                                                     (build / "Packaging/helper-exited").string(),
                                                     (build / "Sources/LumivaleApp/lumivale-app").string(),
                                                     (build / "Sources/LumivaleCLI/lumivale").string()}));
        fs::remove_all(build);
    }
}

TEST_F(DevelopmentInstallScript, RefusesAHelperPathThatIsNotAbsolute) {
    makeBuildTree(folder / "build");
    const ScriptRun run = install("build/Sources/LumivaleHelper/lumivale-helper", folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.starts_with("error: ")) << run.output;
    EXPECT_TRUE(run.installs.empty());
}

} // namespace
} // namespace lumivale
