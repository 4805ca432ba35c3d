// The hook installer against other programs writing the same file: one that rewrites it in place,
// one that replaces it by renaming, a run killed mid-write, and root editing another user's file.
#include "LumivaleIntegrations/HookConfigEditor.h"
#include "LumivaleIntegrations/HookInstaller.h"

#include "HookTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace lumivale {
namespace {

using namespace lumivale::testing;

const std::string tool = "/usr/local/bin/lumivale";
const std::string command = tool + " hook claude";

class HookInstallerConcurrency : public ::testing::Test {
protected:
    TemporaryFolder folder;
    std::shared_ptr<FaultyFileSystem> fileSystem = std::make_shared<FaultyFileSystem>();
    std::vector<double> pauses;

    std::filesystem::path config() const { return folder / "settings.json"; }

    HookInstaller installer() {
        HookInstaller hooks(
            AgentIntegration::claude, config(), [](const std::string&) { return true; }, fileSystem);
        hooks.pause = [this](double seconds) { pauses.push_back(seconds); };
        return hooks;
    }

    JSONValue read() const { return JSONValue::parse(readFile(config())); }

    // What a program that replaces the file by renaming leaves: a complete new file, in one step.
    void replaceByRenaming(const std::string& bytes) const {
        writeFile(folder / "writer.tmp", bytes);
        std::filesystem::rename(folder / "writer.tmp", config());
    }
};

TEST_F(HookInstallerConcurrency, AFileThatReadsEmptyIsReadAgainBeforeItCountsAsEmpty) {
    // Caught between a writer's truncation and its write: the content arrives during the pause.
    writeFile(config(), "");
    auto hooks = installer();
    hooks.pause = [&](double seconds) {
        pauses.push_back(seconds);
        writeFile(config(), "{\"user\": \"keeps this\"}\n");
    };
    EXPECT_TRUE(hooks.install(tool).isChanged());
    EXPECT_EQ(pauses, std::vector<double>{HookInstaller::emptyRereadDelay});
    EXPECT_EQ(*read().find("user"), JSONValue::string("keeps this"));
    EXPECT_EQ(readFile(hooks.backupURL()), "{\"user\": \"keeps this\"}\n");

    // A file that stays empty is an empty configuration after one more look.
    pauses.clear();
    writeFile(config(), "\n");
    EXPECT_TRUE(installer().install(tool).isChanged());
    EXPECT_EQ(pauses.size(), 1u);
    EXPECT_EQ(installer().state(), HookInstallState::installed(command));
}

TEST_F(HookInstallerConcurrency, AReplacementBetweenTheLastCheckAndTheRenameIsPutBackAndRetried) {
    writeFile(config(), "{\"a\": 1}\n");
    int swaps = 0;
    // The other program renames its file into place right before the installer's first swap.
    fileSystem->beforeExchange = [&](const auto&, const auto&) {
        if (++swaps == 1) replaceByRenaming("{\"a\": 1, \"agent\": \"wrote this\"}\n");
    };
    auto hooks = installer();
    EXPECT_TRUE(hooks.install(tool).isChanged());
    EXPECT_EQ(swaps, 3); // swap, swap back, and the second attempt's swap
    const auto root = read();
    EXPECT_EQ(*root.find("agent"), JSONValue::string("wrote this"));
    EXPECT_EQ(hooks.state(), HookInstallState::installed(command));
    EXPECT_EQ(readFile(hooks.backupURL()), "{\"a\": 1, \"agent\": \"wrote this\"}\n");
    EXPECT_EQ(folderEntries(folder.path()),
              (std::set<std::string>{"settings.json", "settings.json.lumivale-bak", "settings.json.lumivale-orig"}));
}

TEST_F(HookInstallerConcurrency, AFileReplacedOnEveryAttemptKeepsTheOtherProgramsContent) {
    writeFile(config(), "{}");
    int swaps = 0;
    fileSystem->beforeExchange = [&](const auto&, const auto&) {
        if (++swaps % 2 == 1) replaceByRenaming("{\"n\": " + std::to_string(swaps) + "}");
    };
    auto hooks = installer();
    try {
        hooks.install(tool);
        ADD_FAILURE() << "no error";
    } catch (const HookConfigError& error) {
        EXPECT_EQ(error, HookConfigError::io(config().string() + " keeps changing while Lumivale edits it; try again"));
    }
    EXPECT_EQ(readFile(config()), "{\"n\": 3}");
    EXPECT_EQ(folderEntries(folder.path()),
              (std::set<std::string>{"settings.json", "settings.json.lumivale-bak", "settings.json.lumivale-orig"}));
}

TEST_F(HookInstallerConcurrency, AFileCreatedMeanwhileIsNotReplaced) {
    auto hooks = installer();
    hooks.beforeCommit = [&] {
        // After the checks: the next step is the rename, which must not replace this.
        fileSystem->beforeWrite = [&](int) {
            if (!std::filesystem::exists(config())) writeFile(config(), "{\"created\": true}");
        };
    };
    EXPECT_TRUE(hooks.install(tool).isChanged()); // the second attempt edits the new file
    EXPECT_EQ(*read().find("created"), JSONValue::boolean(true));
    EXPECT_EQ(hooks.state(), HookInstallState::installed(command));
}

// Whether this machine's file system gives read leases on the test's files.
bool leasesAvailable(const std::filesystem::path& folder) {
    writeFile(folder / "probe", "");
    LinuxFileSystem fileSystem;
    auto fd = fileSystem.openRegularFile(folder / "probe");
    const bool available = fd.ok() && fileSystem.takeReadLease(fd.value().get()) == ReadLease::held;
    std::filesystem::remove(folder / "probe");
    return available;
}

// Caught by a program that rewrites the file in place, a read holds the start of the new text and
// the end of the old. Such a file is valid; it was changing while it was read.
TEST_F(HookInstallerConcurrency, AReadCaughtMidRewriteIsReadAgainNotCalledInvalid) {
    writeFile(config(), "{\"user\": \"keeps this\"}\n");
    int reads = 0;
    fileSystem->afterRead = [&](std::string& bytes) {
        if (++reads == 1) bytes += "ps this\"}\n"; // the old text's end after the new text
    };
    EXPECT_TRUE(installer().install(tool).isChanged());
    EXPECT_EQ(*read().find("user"), JSONValue::string("keeps this"));

    // A file that reads differently every time is changing, and the message says so.
    fileSystem->afterRead = [&](std::string& bytes) { bytes += std::to_string(++reads) + "}"; };
    HookInstaller hooks = installer();
    try {
        hooks.uninstall();
        ADD_FAILURE() << "no error";
    } catch (const HookConfigError& error) {
        EXPECT_EQ(std::string(error.what()), config().string() + " is changing; try again");
    }

    // One that reads the same twice is invalid.
    fileSystem->afterRead = [](std::string& bytes) { bytes += "}"; };
    try {
        hooks.uninstall();
        ADD_FAILURE() << "no error";
    } catch (const HookConfigError& error) {
        EXPECT_NE(std::string(error.what()).find("invalid JSON"), std::string::npos) << error.what();
    }
}

// A program holding a lease on the file (as an editor or a sync tool may): the read does not wait
// for it, and says who is in the way rather than "Resource temporarily unavailable".
TEST_F(HookInstallerConcurrency, AFileLeasedByAnotherProgramIsReportedAsHeld) {
    if (!leasesAvailable(folder.path())) GTEST_SKIP() << "no leases on this file system";
    writeFile(config(), "{}\n");
    // The lease is this process's own: opening the file breaks it all the same, and the break's
    // signal must not end the test.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGIO, &ignore, &previous);
    const UniqueFd holder(::open(config().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::fcntl(holder.get(), F_SETLEASE, F_WRLCK), 0);
    try {
        (void)installer().install(tool);
        ADD_FAILURE() << "no error";
    } catch (const HookConfigError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot read " + config().string() + ": another program holds the file; try again");
    }
    ::fcntl(holder.get(), F_SETLEASE, F_UNLCK);
    ::sigaction(SIGIO, &previous, nullptr);
    EXPECT_EQ(readFile(config()), "{}\n");
}

// A program rewriting the file in place has emptied it and not yet written: the installer reads an
// empty file twice, and must still not replace the file under the program, whose write would then
// land in a file that no longer has a name.
TEST_F(HookInstallerConcurrency, AFileOpenForWritingIsNotReplacedUnderItsWriter) {
    if (!leasesAvailable(folder.path())) GTEST_SKIP() << "no read leases on this file system";
    writeFile(config(), "{\"user\": \"keeps this\"}\n");
    UniqueFd program(::open(config().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    ASSERT_TRUE(program);
    try {
        installer().install(tool);
        ADD_FAILURE() << "replaced a file being written";
    } catch (const HookConfigError& error) {
        EXPECT_NE(error.description().find("keeps changing"), std::string::npos) << error.description();
    }
    const std::string rewritten = "{\"user\": \"keeps this\", \"agent\": 2}\n";
    ASSERT_EQ(::write(program.get(), rewritten.data(), rewritten.size()), static_cast<ssize_t>(rewritten.size()));
    program.reset();
    EXPECT_EQ(readFile(config()), rewritten);

    // Once the program is done, the hooks go in beside its content.
    EXPECT_TRUE(installer().install(tool).isChanged());
    const auto root = read();
    ASSERT_TRUE(root.find("agent") && root.find("user")) << readFile(config());
    EXPECT_EQ(*root.find("agent"), JSONValue::number("2"));
}

// A program opens the file for writing right as the installer swaps it, and writes once the
// installer is done. Its open waits for the installer, which puts the old file back, so the
// program's write lands in the configuration file, not in one that no longer has a name.
TEST_F(HookInstallerConcurrency, AWriterThatStartsOpeningDuringTheSwapFindsItsFileInPlace) {
    if (!leasesAvailable(folder.path())) GTEST_SKIP() << "no read leases on this file system";
    writeFile(config(), "{\"user\": \"keeps this\"}\n");
    const std::string rewritten = "{\"user\": \"keeps this\", \"agent\": 3}\n";
    std::optional<int> leased;
    fileSystem->beforeLease = [&](int fd) { leased = fd; };
    std::atomic<bool> opened = false;
    std::promise<void> installerDone;
    std::thread program;
    int swaps = 0;
    fileSystem->beforeExchange = [&](const auto&, const auto&) {
        if (++swaps != 1) return;
        program = std::thread([&, done = installerDone.get_future()] {
            UniqueFd fd(::open(config().c_str(), O_WRONLY | O_CLOEXEC));
            opened = true;
            done.wait();
            EXPECT_EQ(::ftruncate(fd.get(), 0), 0);
            EXPECT_EQ(::write(fd.get(), rewritten.data(), rewritten.size()), static_cast<ssize_t>(rewritten.size()));
        });
        // Until the program waits for the installer's lease (or, without one, has the file open).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!opened && !(leased && fileSystem->writerWaiting(*leased)) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    };
    try {
        installer().install(tool);
    } catch (const HookConfigError& error) {
        EXPECT_NE(error.description().find("keeps changing"), std::string::npos) << error.description();
    }
    installerDone.set_value();
    program.join();
    EXPECT_EQ(readFile(config()), rewritten);
}

TEST_F(HookInstallerConcurrency, AFileSystemThatCannotSwapFilesGetsAPlainRename) {
    writeFile(config(), "{\"a\": 1}\n");
    fileSystem->failExchange = FileError::fromErrno(EINVAL);
    EXPECT_TRUE(installer().install(tool).isChanged());
    EXPECT_EQ(installer().state(), HookInstallState::installed(command));
    EXPECT_EQ(*read().find("a"), JSONValue::number("1"));
}

// Programs that keep rewriting the file while the installer edits it. Each appends its next
// number to its own list, so an update that the installer overwrote shows as a gap.
//
// Two instants are beyond any installer and are kept quiet, so that a loaded machine cannot turn
// them into failures: the instant between the installer's swap and the swap back, when its file is
// in place and a writer reading it then builds on it, and the re-read after the pause, which real
// programs (microseconds between truncating and writing) never straddle but a preempted thread can.
// The writer is held before the installer takes its lease for the swap, never while the lease is
// held: a writer opening the file then waits for the installer, which would wait for the writer.
// Everything else (a write between the installer's read and its swap, a truncation during its read)
// runs freely.
class Writer {
public:
    enum class Style { inPlace, renaming };

    Writer(std::filesystem::path file, Style style) : file_(std::move(file)), style_(style) {
        thread_ = std::thread([this] { run(); });
    }
    ~Writer() { stop(); }
    void stop() {
        release();
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int written() const { return written_; }
    // Waits until the writer has finished one more write (or has stopped).
    void awaitNextWrite() {
        std::unique_lock lock(mutex_);
        const int seen = written_;
        changed_.wait_for(lock, std::chrono::seconds(1), [&] { return written_ != seen || stopping_; });
    }
    // Keeps the writer from starting another rewrite (one under way finishes first) until release().
    // Called from the installer's thread only.
    void hold() {
        if (holding_) return;
        quiet_.lock();
        holding_ = true;
    }
    void release() {
        if (!holding_) return;
        holding_ = false;
        quiet_.unlock();
    }

private:
    void run() {
        for (int next = 1; !stopping_; ++next) {
            std::unique_lock rewriting(quiet_);
            JSONValue root;
            try {
                root = JSONValue::parse(readFile(file_));
            } catch (const std::exception&) {
                --next; // caught the installer's rename or our own rewrite: read again
                continue;
            }
            const auto* list = root.find("writer");
            auto numbers = list && list->arrayValue() ? *list->arrayValue() : JSONValue::Array{};
            numbers.push_back(JSONValue::number(std::to_string(next)));
            root.set("writer", JSONValue::array(std::move(numbers)));
            const std::string bytes = root.prettyPrinted();
            if (style_ == Style::inPlace) {
                // Truncate, then write in two parts: a reader in between sees an empty or partial file.
                const int fd = ::open(file_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                if (fd < 0) continue;
                const auto half = bytes.size() / 2;
                EXPECT_EQ(::write(fd, bytes.data(), half), static_cast<ssize_t>(half));
                std::this_thread::yield();
                EXPECT_EQ(::write(fd, bytes.data() + half, bytes.size() - half),
                          static_cast<ssize_t>(bytes.size() - half));
                ::close(fd);
            } else {
                const auto temporary = file_.parent_path() / "writer.tmp";
                writeFile(temporary, bytes);
                std::filesystem::rename(temporary, file_);
            }
            rewriting.unlock();
            {
                const std::lock_guard lock(mutex_);
                written_ = next;
            }
            changed_.notify_all();
            // A program's pace, not a busy loop: it also writes the file only now and then.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    std::filesystem::path file_;
    Style style_;
    std::atomic<bool> stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    int written_ = 0;
    std::mutex quiet_;
    bool holding_ = false;
    std::thread thread_;
};

TEST_F(HookInstallerConcurrency, WritersRunningAlongsideLoseNothingToTheInstaller) {
    for (const auto style : {Writer::Style::inPlace, Writer::Style::renaming}) {
        SCOPED_TRACE(style == Writer::Style::inPlace ? "in place" : "renaming");
        writeFile(config(), "{\"user\": \"keeps this\"}\n");
        Writer writer(config(), style);
        auto hooks = installer();
        // The pause outlasts a rewrite, and the re-read follows it before the next one starts.
        hooks.pause = [&](double) {
            writer.awaitNextWrite();
            writer.hold();
        };
        fileSystem->beforeLease = [&](int) { writer.hold(); };
        for (int edit = 0; edit < 40; ++edit) {
            try {
                if (edit % 2 == 0) hooks.install(tool);
                else hooks.uninstall();
            } catch (const HookConfigError& error) {
                // Giving up against a busy writer (the file "keeps changing" across the edit, or "is
                // changing" between two reads), or refusing a half-written file, is fine; losing the
                // writer's content is not.
                const bool busy = error.description().find("changing") != std::string::npos;
                EXPECT_TRUE(busy || error.kind() == HookConfigError::Kind::invalidJSON) << error.description();
            }
            writer.release();
        }
        writer.stop();
        fileSystem->beforeLease = nullptr;
        const auto root = read();
        ASSERT_TRUE(root.find("user")) << readFile(config());
        const auto* list = root.find("writer");
        ASSERT_TRUE(list && list->arrayValue());
        std::vector<JSONValue> expected;
        for (int n = 1; n <= writer.written(); ++n) expected.push_back(JSONValue::number(std::to_string(n)));
        EXPECT_EQ(*list->arrayValue(), expected);
    }
}

TEST_F(HookInstallerConcurrency, TheTemporaryFileOfAKilledRunIsRemovedOnTheNextRun) {
    writeFile(config(), "{\"a\": 1}\n");
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Stops for good in the middle of writing the configuration (after both backups).
        fileSystem->beforeWrite = [&](int fd) {
            if (fileSystem->filesCreated < 3) return;
            [[maybe_unused]] const ssize_t partial = ::write(fd, "{\"partial", 9);
            [[maybe_unused]] const ssize_t told = ::write(ready[1], "x", 1);
            for (;;) ::pause();
        };
        try {
            installer().install(tool);
        } catch (...) {
        }
        ::_exit(1);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto left = folderEntries(folder.path());
    ASSERT_EQ(left.size(), 4u); // the file, two backups and the temporary file
    EXPECT_EQ(readFile(config()), "{\"a\": 1}\n");

    // A stray file of another name pattern is not ours and stays.
    writeFile(folder / ".settings.json.lumivale-tmp-notours", "x");
    EXPECT_TRUE(installer().install(tool).isChanged());
    EXPECT_EQ(folderEntries(folder.path()),
              (std::set<std::string>{"settings.json", "settings.json.lumivale-bak", "settings.json.lumivale-orig",
                                     ".settings.json.lumivale-tmp-notours"}));
}

TEST_F(HookInstallerConcurrency, RootEditingAnotherUsersFileKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    constexpr uid_t user = 4242;
    constexpr gid_t group = 4343;
    writeFile(config(), "{\"a\": 1}\n");
    ASSERT_EQ(::chown(config().c_str(), user, group), 0);
    auto hooks = installer();
    EXPECT_TRUE(hooks.install(tool).isChanged());
    EXPECT_TRUE(hooks.uninstall().isChanged());
    for (const auto& file : {config(), hooks.backupURL(), hooks.originalBackupURL()}) {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, user) << file;
        EXPECT_EQ(info.st_gid, group) << file;
    }
}

} // namespace
} // namespace lumivale
