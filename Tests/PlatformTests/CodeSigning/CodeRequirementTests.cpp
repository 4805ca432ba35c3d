/*
 * Checks code requirements from text to verdict. A requirement is parsed into a tree of clauses,
 * and a verifier then judges a peer process against that tree, answering with a reason for
 * rejection or with nothing when the peer is accepted. The executable tests run on a made-up proc
 * tree whose exe links lead to small files with chosen modes, so no real process is needed. The
 * last test uses a verifier that decides by the peer's user id instead.
 */
#include "Platform/CodeSigning/CodeRequirement.h"
#include "Platform/CodeSigning/ExecutableIdentityVerifier.h"
#include "Platform/CodeSigning/TrustedOwnerVerifier.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace lumivale::codesign {
namespace {

// Four clauses joined by `and`, so a text that appends one more term gives a top expression of
// five operands.
const std::string anchor = "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and "
                           "certificate leaf[field.1.2.840.113635.100.6.1.13] exists and "
                           "certificate leaf[subject.OU] = \"TEAM123456\"";

TEST(CodeRequirement, ParsesTheLanguageWeWrite) {
    const auto requirement = CodeRequirement::parse(anchor + " and (identifier \"a.b\" or identifier \"a.b.cli\")");
    const auto& top = requirement.expression();
    ASSERT_EQ(top.kind, RequirementExpression::Kind::all);
    // The `and` chain is one flat list, not nested pairs: four clauses from `anchor` plus the
    // group in parentheses. Without the parentheses the `or` would not sit inside a single
    // operand.
    ASSERT_EQ(top.operands.size(), 5u);
    EXPECT_EQ(top.operands[0].clause.kind, RequirementClause::Kind::anchorGeneric);
    EXPECT_EQ(top.operands[1].clause, (RequirementClause{RequirementClause::Kind::certificateFieldExists, "1",
                                                         "field.1.2.840.113635.100.6.2.6", ""}));
    EXPECT_EQ(top.operands[3].clause,
              (RequirementClause{RequirementClause::Kind::certificateFieldEquals, "leaf", "subject.OU", "TEAM123456"}));
    const auto& either = top.operands[4];
    ASSERT_EQ(either.kind, RequirementExpression::Kind::any);
    EXPECT_EQ(either.operands[1].clause.value, "a.b.cli");
}

TEST(CodeRequirement, RefusesWhatItCannotEvaluate) {
    // Some texts are broken, such as an open quote or a dangling `and`. Others, such as `anchor
    // trusted`, `info[...]` and `!`, are well formed in Apple's requirement language but are
    // refused here all the same.
    const char* texts[] = {
        "",
        "identifier",
        "identifier \"a.b",
        "identifier \"a\\\"b\"",
        "(identifier \"a\"",
        "identifier \"a\" and",
        "identifier \"a\" or or identifier \"b\"",
        "anchor apple",
        "anchor trusted",
        "certificate leaf[subject.OU]",
        "certificate leaf subject.OU exists",
        "info[CFBundleVersion] exists",
        "! identifier \"a\"",
        "identifier \"a\" identifier \"b\"",
    };
    for (const char* text : texts) EXPECT_THROW(CodeRequirement::parse(text), CodeRequirementError) << text;
}

// A fixture process tree: /proc/<pid>/exe links to executables with chosen modes.
class ExecutableIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder / "bin");
        makeExecutable("app", 0755);
        makeExecutable("cli", 0755);
        makeExecutable("groupWritable", 0775);
        makeExecutable("otherWritable", 0757);
        runs(100, "app");
        runs(101, "cli");
        runs(102, "groupWritable");
        runs(103, "otherWritable");
        identities.executables = {{"a.b", folder / "bin/app"},
                                  {"a.b.cli", folder / "bin/cli"},
                                  {"a.b.loose", folder / "bin/groupWritable"},
                                  {"a.b.open", folder / "bin/otherWritable"}};
        // The files above belong to the effective user of the test run, so the owner check passes
        // whoever runs it, and the mode is left to decide the anchor.
        identities.trustedOwner = ::geteuid();
    }

    // The umask cuts the mode of a newly created file, so chmod sets the exact bits, write bits
    // for group and others included. A failed ASSERT leaves only this helper: SetUp goes on, with
    // the test marked as failed.
    void makeExecutable(const std::string& name, mode_t mode) {
        std::ofstream(folder / "bin" / name) << "#!/bin/sh\n";
        ASSERT_EQ(::chmod((folder / "bin" / name).c_str(), mode), 0);
    }
    void runs(pid_t pid, const std::string& name) {
        std::filesystem::create_directories(folder / "proc" / std::to_string(pid));
        std::filesystem::create_symlink(folder / "bin" / name, folder / "proc" / std::to_string(pid) / "exe");
    }
    // An empty rejection means the requirement holds. The peer has uid and gid 0 in each call, so
    // results differ only by pid, requirement text and table; the table is a parameter so that a
    // test can pass a changed copy.
    bool satisfies(pid_t pid, const std::string& text, const SigningIdentities& table) const {
        const ExecutableIdentityVerifier verifier(table, {.procRoot = folder / "proc"});
        return !verifier.rejection(PeerCredentials{pid, 0, 0}, CodeRequirement::parse(text)).has_value();
    }

    lumivale::testing::TemporaryFolder folder;
    SigningIdentities identities;
};

TEST_F(ExecutableIdentityTest, EvaluatesEachClauseAgainstTheExecutable) {
    const std::string clients = "(identifier \"a.b\" or identifier \"a.b.cli\")";
    struct Case {
        pid_t pid;
        std::string requirement;
        bool satisfied;
    };
    // The anchor depends on the mode: 0755 of pid 100 and 101 passes, 0775 of pid 102 has the
    // group write bit 0020, and 0757 of pid 103 has the bit 0002 for others. The team clause
    // follows the anchor whatever team it names, so OTHERTEAM1 holds for pid 100 while TEAM123456
    // fails for pid 102.
    const Case cases[] = {
        {100, "identifier \"a.b\"", true},
        {101, "identifier \"a.b\"", false}, // another installed executable
        {101, clients, true},
        {100, "identifier \"unknown\"", false}, // no executable for that identifier
        {100, anchor + " and " + clients, true},
        {101, anchor + " and " + clients, true},
        {102, "identifier \"a.b.loose\"", true},                // identity alone does not look at the mode
        {102, anchor + " and identifier \"a.b.loose\"", false}, // group may write it: no anchor
        {103, anchor + " and identifier \"a.b.open\"", false},  // others may write it: no anchor
        // No executable carries a team of its own: the team clause is the anchor's.
        {100, "certificate leaf[subject.OU] = \"OTHERTEAM1\"", true},
        {102, "certificate leaf[subject.OU] = \"TEAM123456\"", false}, // no anchor
        {100, "certificate leaf[field.1.2.3] exists", false},          // a field we never issue
        {100, "certificate leaf[subject.CN] = \"TEAM123456\"", false},
        {999, "identifier \"a.b\"", false}, // no such process
    };
    for (const auto& c : cases)
        EXPECT_EQ(satisfies(c.pid, c.requirement, identities), c.satisfied) << c.pid << " " << c.requirement;
}

TEST_F(ExecutableIdentityTest, AnchorNeedsTheTrustedOwner) {
    SigningIdentities foreign = identities;
    // A uid that does not own the files. Pid 100 runs a 0755 file, so the owner is the only thing
    // left that can fail the anchor; the bare identifier does not depend on it.
    foreign.trustedOwner = ::geteuid() + 1;
    EXPECT_FALSE(satisfies(100, anchor + " and identifier \"a.b\"", foreign));
    EXPECT_TRUE(satisfies(100, "identifier \"a.b\"", foreign));
}

TEST_F(ExecutableIdentityTest, AReplacedExecutableNoLongerMatches) {
    // An update writes a new file in place of the old one; the running process keeps the old inode.
    std::filesystem::rename(folder / "bin/app", folder / "bin/app.old");
    makeExecutable("app", 0755);
    // The exe link is repointed by hand to where a real one would lead after the rename. Old and
    // new file hold the same bytes, so the refusal cannot come from comparing content.
    std::filesystem::remove(folder / "proc/100/exe");
    std::filesystem::create_symlink(folder / "bin/app.old", folder / "proc/100/exe");
    EXPECT_FALSE(satisfies(100, "identifier \"a.b\"", identities));
}

TEST_F(ExecutableIdentityTest, RejectionSaysWhy) {
    const ExecutableIdentityVerifier verifier(identities, {.procRoot = folder / "proc"});
    const auto requirement = CodeRequirement::parse("identifier \"a.b\"");
    const auto wrongProcess = verifier.rejection(PeerCredentials{101, 0, 0}, requirement);
    ASSERT_TRUE(wrongProcess);
    // Only fragments are compared, so the wording may change as long as the message names the pid
    // and the executable that was found.
    EXPECT_NE(wrongProcess->find("process 101"), std::string::npos) << *wrongProcess;
    EXPECT_NE(wrongProcess->find("bin/cli"), std::string::npos) << *wrongProcess;
    const auto missing = verifier.rejection(PeerCredentials{999, 0, 0}, requirement);
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("No such file or directory"), std::string::npos) << *missing;
}

TEST(TrustedOwnerVerifier, AcceptsOnlyTheTrustedUser) {
    const auto requirement = CodeRequirement::parse("identifier \"a.b.helper\"");
    // The uid alone decides between the two calls: pid 10 and the requirement stay the same, and
    // uid 0 is accepted while uid 1000 is refused.
    const TrustedOwnerVerifier root(0);
    EXPECT_FALSE(root.rejection(PeerCredentials{10, 0, 0}, requirement));
    const auto refused = root.rejection(PeerCredentials{10, 1000, 1000}, requirement);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, "peer process 10 runs as uid 1000, expected uid 0");
}

} // namespace
} // namespace lumivale::codesign
