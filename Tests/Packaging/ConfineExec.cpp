// lumivale-confine-exec: runs a program under the system-call filter that systemd builds for a
// unit's SystemCallFilter= (an allow list), RestrictAddressFamilies=, LockPersonality=,
// MemoryDenyWriteExecute=, RestrictNamespaces=, RestrictRealtime= and RestrictSUIDSGID=, so that
// the helper's tests can run under its unit's confinement where no systemd runs them. The rules
// follow systemd's: a call outside the list fails with EPERM, a socket of another family fails,
// and so do personality changes, writable executable memory, new namespaces, real-time
// scheduling and set-user-ID or set-group-ID modes. Calls of another architecture kill the
// process (SystemCallArchitectures=native). no_new_privs must already be set (setpriv).
//
//   lumivale-confine-exec --allow NAME,NAME,... [--address-families AF_UNIX,...]
//       [--lock-personality] [--memory-deny-write-execute] [--restrict-namespaces]
//       [--restrict-realtime] [--restrict-suid-sgid] -- PROGRAM [ARGUMENT...]
#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef SCHED_DEADLINE
#define SCHED_DEADLINE 6
#endif

namespace {

struct Options {
    std::set<std::string> allowed;
    std::vector<int> addressFamilies;
    bool restrictFamilies = false;
    bool lockPersonality = false;
    bool memoryDenyWriteExecute = false;
    bool restrictNamespaces = false;
    bool restrictRealtime = false;
    bool restrictSuidSgid = false;
    std::vector<char*> program;
};

struct FilterDeleter {
    void operator()(scmp_filter_ctx filter) const { seccomp_release(filter); }
};
using Filter = std::unique_ptr<void, FilterDeleter>;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "lumivale-confine-exec: %s\n", message.c_str());
    std::exit(125);
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> items;
    std::stringstream stream(list);
    for (std::string item; std::getline(stream, item, ',');)
        if (!item.empty()) items.push_back(item);
    return items;
}

int addressFamily(const std::string& name) {
    static const std::map<std::string, int> families = {{"AF_UNIX", AF_UNIX},       {"AF_LOCAL", AF_LOCAL},
                                                        {"AF_INET", AF_INET},       {"AF_INET6", AF_INET6},
                                                        {"AF_NETLINK", AF_NETLINK}, {"AF_PACKET", AF_PACKET}};
    const auto found = families.find(name);
    if (found == families.end()) fail("unknown address family " + name);
    return found->second;
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&] {
            if (i + 1 >= argc) fail(argument + " needs a value");
            return std::string(argv[++i]);
        };
        if (argument == "--") {
            options.program.assign(argv + i + 1, argv + argc);
            break;
        }
        if (argument == "--allow") {
            for (const auto& name : split(value())) options.allowed.insert(name);
        } else if (argument == "--address-families") {
            options.restrictFamilies = true;
            for (const auto& name : split(value())) options.addressFamilies.push_back(addressFamily(name));
        } else if (argument == "--lock-personality") options.lockPersonality = true;
        else if (argument == "--memory-deny-write-execute") options.memoryDenyWriteExecute = true;
        else if (argument == "--restrict-namespaces") options.restrictNamespaces = true;
        else if (argument == "--restrict-realtime") options.restrictRealtime = true;
        else if (argument == "--restrict-suid-sgid") options.restrictSuidSgid = true;
        else fail("unknown option " + argument);
    }
    if (options.program.empty()) fail("no program to run");
    options.program.push_back(nullptr);
    return options;
}

void add(scmp_filter_ctx filter, std::uint32_t action, const char* name, std::vector<scmp_arg_cmp> conditions = {}) {
    const int number = seccomp_syscall_resolve_name(name);
    if (number == __NR_SCMP_ERROR) return; // not a call of this architecture
    const int r =
        seccomp_rule_add_array(filter, action, number, static_cast<unsigned>(conditions.size()), conditions.data());
    if (r < 0) fail(std::string("rule for ") + name + ": " + std::strerror(-r));
}

// Argument `argument` equals `value`; seccomp.h's SCMP_A0... macros build the same with a C compound
// literal, which is not C++.
scmp_arg_cmp argumentEquals(unsigned argument, scmp_datum_t value) { return {argument, SCMP_CMP_EQ, value, 0}; }

// The allow list; calls that the other settings narrow are allowed only with their safe arguments.
Filter allowList(const Options& options) {
    Filter filter{seccomp_init(SCMP_ACT_ERRNO(EPERM))};
    if (!filter) fail("seccomp_init failed");
    std::set<std::string> conditional;
    if (options.restrictFamilies) conditional.insert("socket");
    if (options.lockPersonality) conditional.insert("personality");
    for (const auto& name : options.allowed)
        if (!conditional.count(name)) add(filter.get(), SCMP_ACT_ALLOW, name.c_str());
    if (options.restrictFamilies && options.allowed.count("socket"))
        for (int family : options.addressFamilies)
            add(filter.get(), SCMP_ACT_ALLOW, "socket", {argumentEquals(0, static_cast<scmp_datum_t>(family))});
    if (options.lockPersonality && options.allowed.count("personality")) {
        // The current persona and the query for it.
        add(filter.get(), SCMP_ACT_ALLOW, "personality", {argumentEquals(0, PER_LINUX)});
        add(filter.get(), SCMP_ACT_ALLOW, "personality", {argumentEquals(0, 0xffffffffu)});
    }
    return filter;
}

// Everything allowed but the arguments the other settings refuse; loaded beside the allow list,
// the kernel applies the stricter answer of the two.
Filter argumentRules(const Options& options) {
    Filter filter{seccomp_init(SCMP_ACT_ALLOW)};
    if (!filter) fail("seccomp_init failed");
    const auto deny = SCMP_ACT_ERRNO(EPERM);
    const auto masked = [](unsigned argument, scmp_datum_t bits) {
        return scmp_arg_cmp{argument, SCMP_CMP_MASKED_EQ, bits, bits};
    };
    if (options.memoryDenyWriteExecute) {
        add(filter.get(), deny, "mmap", {masked(2, PROT_EXEC | PROT_WRITE)});
        add(filter.get(), deny, "mprotect", {masked(2, PROT_EXEC)});
        add(filter.get(), deny, "pkey_mprotect", {masked(2, PROT_EXEC)});
        add(filter.get(), deny, "shmat", {masked(2, SHM_EXEC)});
    }
    if (options.restrictNamespaces) {
        for (scmp_datum_t flag : std::initializer_list<scmp_datum_t>{
                 CLONE_NEWNS, CLONE_NEWUTS, CLONE_NEWIPC, CLONE_NEWUSER, CLONE_NEWPID, CLONE_NEWNET, CLONE_NEWCGROUP}) {
            add(filter.get(), deny, "clone", {masked(0, flag)});
            add(filter.get(), deny, "unshare", {masked(0, flag)});
        }
        add(filter.get(), deny, "setns");
        // Its flags are out of the filter's reach: libc falls back to clone().
        add(filter.get(), SCMP_ACT_ERRNO(ENOSYS), "clone3");
    }
    if (options.restrictRealtime)
        for (scmp_datum_t policy : std::initializer_list<scmp_datum_t>{SCHED_FIFO, SCHED_RR, SCHED_DEADLINE})
            add(filter.get(), deny, "sched_setscheduler", {argumentEquals(1, policy)});
    if (options.restrictSuidSgid) {
        for (scmp_datum_t bit : std::initializer_list<scmp_datum_t>{S_ISUID, S_ISGID}) {
            add(filter.get(), deny, "chmod", {masked(1, bit)});
            add(filter.get(), deny, "fchmod", {masked(1, bit)});
            add(filter.get(), deny, "fchmodat", {masked(2, bit)});
            add(filter.get(), deny, "mkdir", {masked(1, bit)});
            add(filter.get(), deny, "mkdirat", {masked(2, bit)});
            add(filter.get(), deny, "mknod", {masked(1, bit)});
            add(filter.get(), deny, "mknodat", {masked(2, bit)});
            add(filter.get(), deny, "creat", {masked(1, bit)});
            add(filter.get(), deny, "open", {masked(1, O_CREAT), masked(2, bit)});
            add(filter.get(), deny, "openat", {masked(2, O_CREAT), masked(3, bit)});
        }
    }
    return filter;
}

void load(const Filter& filter) {
    // Without no_new_privs the kernel would demand CAP_SYS_ADMIN: the caller must have set it.
    if (const int r = seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_NNP, 0); r < 0)
        fail(std::string("seccomp_attr_set: ") + std::strerror(-r));
    if (const int r = seccomp_load(filter.get()); r < 0) fail(std::string("seccomp_load: ") + std::strerror(-r));
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    const Filter arguments = argumentRules(options);
    const Filter allowed = allowList(options);
    load(arguments);
    load(allowed);
    ::execv(options.program[0], options.program.data());
    fail(std::string("cannot run ") + options.program[0] + ": " + std::strerror(errno));
}
