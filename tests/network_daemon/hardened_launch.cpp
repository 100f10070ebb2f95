// SPDX-License-Identifier: MIT
// Runs a program under the restrictions of a systemd unit that can be set up
// without systemd as PID 1, read from the unit itself, so that a restriction
// the daemon cannot live with fails here rather than on a user's machine.
//   hardened_launch <unit> <writableDir> [--drop CAP_X,...] -- <program> [args...]
// In control groups of its own with the unit's memory and task limits, and
// in a private mount namespace: the file system read-only but for
// writableDir (the daemon's runtime directory), a private /dev, the hidden
// and protected paths, /proc as ProtectProc asks. Then, through setpriv, the
// capability bounding set (less the --drop ones) and no new privileges, the
// umask, and last the system-call filters (the allow-list with its error
// number, the address families, write-or-execute memory, namespaces,
// realtime, set-id bits, personality), loaded just before the exec.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using Unit = std::multimap<std::string, std::string>;

// Prints errno's text with the message and exits with 70. Callers whose failure did not come from
// a system call set errno first, such as ENOTSUP or ENOENT.
[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "hardened_launch: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(70);
}

// Splits on any character in separators. Runs of them give no empty words. The first separator is
// appended so the last word is flushed too, so "a  b" gives {"a", "b"}.
std::vector<std::string> words(const std::string &text, const char *separators = " \t")
{
    std::vector<std::string> result;
    std::string word;
    for (char c : text + separators[0]) {
        if (std::strchr(separators, c)) {
            if (!word.empty())
                result.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return result;
}

// Keeps only key=value lines inside [Service]. Lines starting with '#' and lines without '=' are
// skipped, and text is not trimmed. Repeated keys all stay, in file order, since the multimap adds
// equal keys after the existing ones.
Unit readService(const char *path)
{
    std::ifstream file(path);
    if (!file)
        fail(std::string("can't read ") + path);
    Unit unit;
    std::string line;
    bool service = false;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            service = line == "[Service]";
            continue;
        }
        const auto equals = line.find('=');
        if (service && equals != std::string::npos)
            unit.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return unit;
}

// The last assignment of a key wins. A missing key gives an empty string.
std::string value(const Unit &unit, const std::string &key)
{
    std::string last;
    for (auto [at, end] = unit.equal_range(key); at != end; ++at)
        last = at->second;
    return last;
}

// Every assignment of a key is split into words and joined into one list, in file order.
std::vector<std::string> values(const Unit &unit, const std::string &key)
{
    std::vector<std::string> all;
    for (auto [at, end] = unit.equal_range(key); at != end; ++at) {
        for (const std::string &word : words(at->second))
            all.push_back(word);
    }
    return all;
}

// Any other value, including a missing one, counts as no.
bool yes(const Unit &unit, const std::string &key)
{
    const std::string v = value(unit, key);
    return v == "yes" || v == "true" || v == "1" || v == "on";
}

// ---- The mount namespace ----

void mountOrFail(const char *source, const std::string &target, const char *type, unsigned long flags,
                 const char *data = nullptr)
{
    if (::mount(source, target.c_str(), type, flags, data) != 0)
        fail("mount " + target);
}

bool exists(const std::string &path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0;
}

// The bind first, then a remount, because the kernel ignores MS_RDONLY on the bind itself. Only
// the top mount becomes read-only; submounts brought along by MS_REC keep their flags.
void bindReadOnly(const std::string &source, const std::string &target)
{
    mountOrFail(source.c_str(), target, nullptr, MS_BIND | MS_REC);
    mountOrFail(nullptr, target, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV);
}

// Remounts one mount point read-only, keeping the flags it has.
void remountReadOnly(const std::string &target)
{
    // A bind remount sets the mount's flags anew, so flags not repeated here would be cleared.
    // They are read back from statvfs first.
    struct statvfs status = {};
    if (::statvfs(target.c_str(), &status) != 0)
        return; // gone, or hidden under another mount
    unsigned long flags = MS_BIND | MS_REMOUNT | MS_RDONLY;
    if (status.f_flag & ST_NOSUID)
        flags |= MS_NOSUID;
    if (status.f_flag & ST_NODEV)
        flags |= MS_NODEV;
    if (status.f_flag & ST_NOEXEC)
        flags |= MS_NOEXEC;
    if (status.f_flag & ST_NOATIME)
        flags |= MS_NOATIME;
    if (status.f_flag & ST_NODIRATIME)
        flags |= MS_NODIRATIME;
    if (status.f_flag & ST_RELATIME)
        flags |= MS_RELATIME;
    ::mount(nullptr, target.c_str(), nullptr, flags, nullptr);
}

// Turns mountinfo's three-digit octal escapes back into bytes, so "my\040disk" becomes "my disk".
std::string unescapeMountPath(const std::string &field)
{
    std::string path;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            path += char(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

// The fifth field of each mountinfo line is the mount point.
std::vector<std::string> mountPoints()
{
    std::ifstream mountinfo("/proc/self/mountinfo");
    std::vector<std::string> points;
    std::string line;
    while (std::getline(mountinfo, line)) {
        const std::vector<std::string> fields = words(line);
        if (fields.size() > 4)
            points.push_back(unescapeMountPath(fields[4]));
    }
    return points;
}

// Matches a path equal to top or below it at a component boundary. "/proc/sys" is under "/proc",
// while "/procx" is not.
bool under(const std::string &path, const std::string &top)
{
    return path == top
        || (path.size() > top.size() && path.compare(0, top.size(), top) == 0 && path[top.size()] == '/');
}

// systemd's private /dev: a tmpfs with the harmless nodes, the host's
// /dev/shm, /dev/pts and /dev/mqueue, and no block device.
void privateDev(const std::string &staging)
{
    // The new /dev is built under staging and moved onto /dev only once it is complete.
    const std::string dev = staging + "/dev";
    ::mkdir(dev.c_str(), 0755);
    mountOrFail("tmpfs", dev, "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755");
    for (const char *node : {"null", "zero", "full", "random", "urandom", "tty"}) {
        const std::string from = std::string("/dev/") + node;
        const std::string to = dev + "/" + node;
        if (!exists(from))
            continue;
        // A bind mount needs an existing target of the same kind, so an empty file is made for
        // each node.
        const int fd = ::open(to.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0)
            ::close(fd);
        mountOrFail(from.c_str(), to, nullptr, MS_BIND);
    }
    for (const char *directory : {"shm", "pts", "mqueue", "hugepages"}) {
        const std::string from = std::string("/dev/") + directory;
        if (!exists(from))
            continue;
        const std::string to = dev + "/" + directory;
        ::mkdir(to.c_str(), 0755);
        mountOrFail(from.c_str(), to, nullptr, MS_BIND | MS_REC);
    }
    // The usual /dev links point into the new /proc or into pts, so they work without any real
    // nodes.
    for (const auto &[name, target] : std::map<std::string, std::string>{{"fd", "/proc/self/fd"},
                                                                         {"stdin", "/proc/self/fd/0"},
                                                                         {"stdout", "/proc/self/fd/1"},
                                                                         {"stderr", "/proc/self/fd/2"},
                                                                         {"ptmx", "pts/ptmx"}})
        ::symlink(target.c_str(), (dev + "/" + name).c_str());
    // Moving the tmpfs, with the binds on it, replaces what processes see at /dev.
    mountOrFail(dev.c_str(), "/dev", nullptr, MS_MOVE);
}

// A leading '-' marks the path as optional, as in systemd: a missing optional path is skipped, and
// any other missing path is fatal.
void hide(const std::string &staging, std::string path)
{
    const bool optional = !path.empty() && path[0] == '-';
    if (optional)
        path.erase(0, 1);
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0) {
        if (optional)
            return;
        fail("no " + path + " to hide");
    }
    // The mode-0000 directory or file covers the path. Its kind has to match, since a bind must
    // put a directory on a directory and a file on a file.
    bindReadOnly(staging + (S_ISDIR(status.st_mode) ? "/inaccessible/dir" : "/inaccessible/file"), path);
}

// First a new mount namespace. Then every mount is made private, so nothing done below propagates
// back to the host's mounts.
void setUpMounts(const Unit &unit, const std::string &writable)
{
    if (::unshare(CLONE_NEWNS) != 0)
        fail("unshare");
    mountOrFail(nullptr, "/", nullptr, MS_REC | MS_PRIVATE);

    // Room for the pieces of the namespace, inside the writable folder.
    const std::string staging = writable + "/.sandbox";
    ::mkdir(staging.c_str(), 0700);
    // A tmpfs inside the writable folder holds the pieces that are bound elsewhere. Its mode 0700
    // keeps others out while the namespace is being set up.
    mountOrFail("tmpfs", staging, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700");
    ::mkdir((staging + "/inaccessible").c_str(), 0755);
    ::mkdir((staging + "/inaccessible/dir").c_str(), 0000);
    const int fd = ::open((staging + "/inaccessible/file").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0000);
    if (fd < 0)
        fail("inaccessible file");
    ::close(fd);

    const std::string protectProc = value(unit, "ProtectProc");
    const std::string procSubset = value(unit, "ProcSubset");
    // A new proc mount carries the options. For example, ProtectProc=invisible with ProcSubset=pid
    // gives "hidepid=invisible,subset=pid".
    if ((!protectProc.empty() && protectProc != "default") || procSubset == "pid") {
        std::string options;
        if (!protectProc.empty() && protectProc != "default")
            options = "hidepid=" + protectProc;
        if (procSubset == "pid")
            options += std::string(options.empty() ? "" : ",") + "subset=pid";
        mountOrFail("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str());
    }
    if (yes(unit, "PrivateDevices"))
        privateDev(staging);

    // The writable folder is its own mount point, so that it alone stays so.
    mountOrFail(writable.c_str(), writable, nullptr, MS_BIND | MS_REC);
    const std::string protectSystem = value(unit, "ProtectSystem");
    const std::string protectHome = value(unit, "ProtectHome");
    std::vector<std::string> readOnly;
    // strict covers /; yes covers /usr, /boot and /efi; full adds /etc.
    if (protectSystem == "strict") {
        readOnly.push_back("/");
    } else if (protectSystem == "full" || protectSystem == "yes") {
        readOnly.insert(readOnly.end(), {"/usr", "/boot", "/efi"});
        if (protectSystem == "full")
            readOnly.push_back("/etc");
    }
    if (protectHome == "read-only" || protectHome == "yes" || protectHome == "tmpfs")
        readOnly.insert(readOnly.end(), {"/home", "/root", "/run/user"});
    if (yes(unit, "ProtectKernelTunables"))
        readOnly.insert(readOnly.end(),
                        {"/proc/sys", "/proc/sysrq-trigger", "/proc/acpi", "/proc/bus", "/proc/fs", "/proc/irq",
                         "/proc/scsi", "/proc/latency_stats", "/proc/timer_list", "/sys"});
    if (yes(unit, "ProtectControlGroups"))
        readOnly.push_back("/sys/fs/cgroup");
    // Each protected path becomes a mount point of its own, to be remounted.
    for (const std::string &path : readOnly) {
        if (path != "/" && exists(path))
            mountOrFail(path.c_str(), path, nullptr, MS_BIND | MS_REC);
    }
    // Mounts inside the writable folder stay writable, except the staging tmpfs. /proc, /sys and
    // /dev are made read-only only when a protected path names them directly, not through "/".
    for (const std::string &point : mountPoints()) {
        if (under(point, writable) && !under(point, staging))
            continue;
        const bool apiFileSystem = under(point, "/proc") || under(point, "/sys") || under(point, "/dev");
        for (const std::string &path : readOnly) {
            if (under(point, path) && (!apiFileSystem || path != "/")) {
                // break, so each mount point is remounted once even when several protected paths
                // cover it.
                remountReadOnly(point);
                break;
            }
        }
    }

    // The paths the unit hides, plus those its kernel protections imply, all marked optional with
    // '-'.
    std::vector<std::string> hidden = values(unit, "InaccessiblePaths");
    if (yes(unit, "ProtectKernelTunables"))
        hidden.insert(hidden.end(), {"-/proc/kallsyms", "-/proc/kcore"});
    if (yes(unit, "ProtectKernelModules"))
        hidden.insert(hidden.end(), {"-/usr/lib/modules", "-/lib/modules"});
    if (yes(unit, "ProtectKernelLogs"))
        hidden.insert(hidden.end(), {"-/proc/kmsg", "-/dev/kmsg"});
    for (const std::string &path : hidden)
        hide(staging, path);
    // Staging becomes read-only only after the hide binds have used its inaccessible files.
    remountReadOnly(staging);
}

// ---- The control groups ----

bool writeFile(const std::string &path, const std::string &text)
{
    std::ofstream file(path);
    file << text;
    file.flush();
    return bool(file);
}

// Turns a size with a K, M, G or T suffix into bytes. For example, "512M" is 512 << 20 =
// 536870912. Any other text, such as "infinity", is returned unchanged.
std::string bytesOf(std::string size)
{
    static const std::string suffixes = "KMGT";
    const size_t suffix = size.empty() ? std::string::npos : suffixes.find(size.back());
    if (suffix == std::string::npos)
        return size;
    size.pop_back();
    return std::to_string(std::stoull(size) << (10 * (suffix + 1)));
}

// MemoryMax and TasksMax in control groups of this program's own, named
// kivimo-hardened-<pid>: cgroup v1's memory and pids hierarchies where the
// system has them, else the v2 hierarchy where those controllers are on.
void limitResources(const Unit &unit)
{
    const std::string memory = value(unit, "MemoryMax");
    const std::string tasks = value(unit, "TasksMax");
    if (memory.empty() && tasks.empty())
        return;
    const std::string name = "kivimo-hardened-" + std::to_string(::getpid());
    const std::string self = std::to_string(::getpid());
    // Creating a group that already exists is allowed. The limit is written before the process
    // joins, so it never runs in the group without it.
    const auto join = [&](const std::string &group, const std::string &limitFile, const std::string &limit) {
        if (::mkdir(group.c_str(), 0755) != 0 && errno != EEXIST)
            fail("mkdir " + group);
        if (!writeFile(group + "/" + limitFile, limit) || !writeFile(group + "/cgroup.procs", self))
            fail("limit " + group);
    };
    // Both v1 hierarchies must be present to take this path. Otherwise the v2 hierarchy is used.
    if (exists("/sys/fs/cgroup/memory/memory.limit_in_bytes") && exists("/sys/fs/cgroup/pids/cgroup.procs")) {
        if (!memory.empty())
            join("/sys/fs/cgroup/memory/" + name, "memory.limit_in_bytes", bytesOf(memory));
        if (!tasks.empty())
            join("/sys/fs/cgroup/pids/" + name, "pids.max", tasks == "infinity" ? "max" : tasks);
        return;
    }
    std::ifstream controllers("/sys/fs/cgroup/cgroup.subtree_control");
    std::string enabled;
    std::getline(controllers, enabled);
    // Both controllers must be enabled for child groups, even when the unit sets only one of the
    // two limits.
    if (enabled.find("memory") == std::string::npos || enabled.find("pids") == std::string::npos) {
        errno = ENOTSUP;
        fail("no memory and pids controllers to hold MemoryMax and TasksMax");
    }
    const std::string group = "/sys/fs/cgroup/" + name;
    if (::mkdir(group.c_str(), 0755) != 0 && errno != EEXIST)
        fail("mkdir " + group);
    // The checks stop at the first write that fails, and it is reported as a failure to limit the
    // group.
    if ((!memory.empty() && !writeFile(group + "/memory.max", memory == "infinity" ? "max" : bytesOf(memory)))
        || (!tasks.empty() && !writeFile(group + "/pids.max", tasks == "infinity" ? "max" : tasks))
        || !writeFile(group + "/cgroup.procs", self))
        fail("limit " + group);
}

// ---- The system-call filters ----

// Every group systemd knows, as systemd-analyze lists them.
std::map<std::string, std::vector<std::string>> syscallGroups()
{
    // Each group name starts a line with '@', and its members follow on indented lines. A listing
    // without @system-service is treated as no listing at all.
    FILE *listing = ::popen("systemd-analyze syscall-filter --no-pager 2>/dev/null", "r");
    if (!listing)
        fail("systemd-analyze");
    std::map<std::string, std::vector<std::string>> groups;
    std::string group;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, listing)) {
        const std::vector<std::string> line = words(buffer, " \t\n");
        if (line.empty() || line[0][0] == '#')
            continue;
        // The raw first character is tested, so an indented member that is itself a group ("@...")
        // stays a member and is not taken as a header.
        if (buffer[0] == '@')
            group = line[0];
        else if (!group.empty())
            groups[group].push_back(line[0]);
    }
    if (::pclose(listing) != 0 || groups.count("@system-service") == 0) {
        errno = ENOENT;
        fail("systemd-analyze syscall-filter listed no groups");
    }
    return groups;
}

// Names without '@' are system calls and are added as they are. Group names are expanded
// recursively into their members, and the set drops duplicates. An unknown group is fatal.
void expand(const std::map<std::string, std::vector<std::string>> &groups, const std::string &name,
            std::set<std::string> &into)
{
    if (name.empty() || name[0] != '@') {
        into.insert(name);
        return;
    }
    const auto group = groups.find(name);
    if (group == groups.end()) {
        errno = ENOENT;
        fail("unknown system-call group " + name);
    }
    for (const std::string &member : group->second)
        expand(groups, member, into);
}

// Only these three names are known. Any other falls back to EPERM.
int errnoNamed(const std::string &name)
{
    static const std::map<std::string, int> known = {{"EPERM", EPERM}, {"EACCES", EACCES}, {"ENOSYS", ENOSYS}};
    const auto found = known.find(name);
    return found == known.end() ? EPERM : found->second;
}

scmp_arg_cmp arg(unsigned index, scmp_compare compare, scmp_datum_t first, scmp_datum_t second = 0)
{
    return {index, compare, first, second};
}

int syscallNumber(const std::string &name)
{
    return seccomp_syscall_resolve_name(name.c_str());
}

// seccomp_load reports a negative error number, which is turned into errno for fail.
void load(scmp_filter_ctx filter, const char *what)
{
    if (const int error = seccomp_load(filter); error != 0) {
        errno = -error;
        fail(std::string("seccomp_load ") + what);
    }
    seccomp_release(filter);
}

// A name the running architecture does not know is skipped without a rule.
void addRule(scmp_filter_ctx filter, uint32_t action, const char *name, std::initializer_list<scmp_arg_cmp> conditions)
{
    const int number = syscallNumber(name);
    if (number == __NR_SCMP_ERROR)
        return;
    const std::vector<scmp_arg_cmp> all(conditions);
    if (const int error = seccomp_rule_add_array(filter, action, number, unsigned(all.size()), all.data());
        error != 0) {
        errno = -error;
        fail(std::string("seccomp rule for ") + name);
    }
}

// Address families, memory, namespaces, scheduling, set-id bits and
// personality: filters that allow everything else; the kernel applies the
// strictest answer of all filters.
void loadArgumentFilters(const Unit &unit)
{
    // Each family name must be one of the five in the map. numbers.at throws for any other name,
    // which ends the program.
    const std::vector<std::string> families = values(unit, "RestrictAddressFamilies");
    if (!families.empty()) {
        static const std::map<std::string, int> numbers = {{"AF_UNIX", AF_UNIX},
                                                           {"AF_NETLINK", AF_NETLINK},
                                                           {"AF_INET", AF_INET},
                                                           {"AF_INET6", AF_INET6},
                                                           {"AF_PACKET", AF_PACKET}};
        std::set<int> allowed;
        for (const std::string &family : families)
            allowed.insert(numbers.at(family));
        scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
        // One refusal per unlisted family below AF_MAX, and one for every number from AF_MAX up.
        // With AF_UNIX and AF_INET allowed, socket(AF_INET6, ...) fails with EAFNOSUPPORT.
        for (int family = 0; family < AF_MAX; ++family) {
            if (!allowed.count(family))
                addRule(filter, SCMP_ACT_ERRNO(EAFNOSUPPORT), "socket", {arg(0, SCMP_CMP_EQ, scmp_datum_t(family))});
        }
        addRule(filter, SCMP_ACT_ERRNO(EAFNOSUPPORT), "socket", {arg(0, SCMP_CMP_GE, AF_MAX)});
        load(filter, "RestrictAddressFamilies");
    }
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (yes(unit, "MemoryDenyWriteExecute")) {
        const uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
        // The mask compares both bits, so mmap is refused only when asked for writable and
        // executable memory at once. mprotect, pkey_mprotect and shmat are refused for any request
        // to execute.
        addRule(filter, refuse, "mmap", {arg(2, SCMP_CMP_MASKED_EQ, PROT_EXEC | PROT_WRITE, PROT_EXEC | PROT_WRITE)});
        addRule(filter, refuse, "mprotect", {arg(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC)});
        addRule(filter, refuse, "pkey_mprotect", {arg(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC)});
        addRule(filter, refuse, "shmat", {arg(2, SCMP_CMP_MASKED_EQ, SHM_EXEC, SHM_EXEC)});
    }
    if (yes(unit, "RestrictNamespaces")) {
        // unshare and setns are refused outright. clone is refused when any namespace flag is set,
        // each flag having its own rule.
        addRule(filter, SCMP_ACT_ERRNO(EPERM), "unshare", {});
        addRule(filter, SCMP_ACT_ERRNO(EPERM), "setns", {});
        for (const scmp_datum_t flag :
             {CLONE_NEWNS, CLONE_NEWUTS, CLONE_NEWIPC, CLONE_NEWUSER, CLONE_NEWPID, CLONE_NEWNET, CLONE_NEWCGROUP})
            addRule(filter, SCMP_ACT_ERRNO(EPERM), "clone", {arg(0, SCMP_CMP_MASKED_EQ, flag, flag)});
        // Its flags are out of a filter's reach: the C library falls back to clone.
        addRule(filter, SCMP_ACT_ERRNO(ENOSYS), "clone3", {});
    }
    if (yes(unit, "RestrictRealtime")) {
        // The mask clears bit 0x40000000 (SCHED_RESET_ON_FORK), so a realtime policy combined with
        // that bit is still refused.
        for (const scmp_datum_t policy : {1 /* SCHED_FIFO */, 2 /* SCHED_RR */, 6 /* SCHED_DEADLINE */})
            addRule(filter, SCMP_ACT_ERRNO(EPERM), "sched_setscheduler",
                    {arg(1, SCMP_CMP_MASKED_EQ, ~scmp_datum_t(0x40000000) & 0xffffffff, policy)});
    }
    if (yes(unit, "RestrictSUIDSGID")) {
        // One rule per bit, so a mode carrying either set-id bit is refused. open and openat are
        // refused only with O_CREAT, the only case in which they use a mode.
        for (const scmp_datum_t bit : {S_ISUID, S_ISGID}) {
            const uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
            addRule(filter, refuse, "chmod", {arg(1, SCMP_CMP_MASKED_EQ, bit, bit)});
            addRule(filter, refuse, "fchmod", {arg(1, SCMP_CMP_MASKED_EQ, bit, bit)});
            addRule(filter, refuse, "fchmodat", {arg(2, SCMP_CMP_MASKED_EQ, bit, bit)});
            addRule(filter, refuse, "mkdir", {arg(1, SCMP_CMP_MASKED_EQ, bit, bit)});
            addRule(filter, refuse, "mkdirat", {arg(2, SCMP_CMP_MASKED_EQ, bit, bit)});
            addRule(filter, refuse, "creat", {arg(1, SCMP_CMP_MASKED_EQ, bit, bit)});
            addRule(filter, refuse, "open",
                    {arg(1, SCMP_CMP_MASKED_EQ, O_CREAT, O_CREAT), arg(2, SCMP_CMP_MASKED_EQ, bit, bit)});
            addRule(filter, refuse, "openat",
                    {arg(2, SCMP_CMP_MASKED_EQ, O_CREAT, O_CREAT), arg(3, SCMP_CMP_MASKED_EQ, bit, bit)});
        }
    }
    if (yes(unit, "LockPersonality"))
        addRule(filter, SCMP_ACT_ERRNO(EPERM), "personality", {arg(0, SCMP_CMP_NE, 0 /* PER_LINUX */)});
    load(filter, "restrictions");
}

// The allow-list, less what the protections take out of it; anything else
// fails with the unit's error number.
void loadSyscallFilter(const Unit &unit)
{
    const std::map<std::string, std::vector<std::string>> groups = syscallGroups();
    std::set<std::string> allowed;
    std::set<std::string> denied;
    bool allowList = false;
    for (auto [at, end] = unit.equal_range("SystemCallFilter"); at != end; ++at) {
        std::string list = at->second;
        const bool deny = !list.empty() && list[0] == '~';
        if (deny)
            list.erase(0, 1);
        allowList = allowList || !deny;
        for (const std::string &name : words(list))
            expand(groups, name, deny ? denied : allowed);
    }
    if (!allowList) {
        errno = EINVAL;
        fail("the unit has no system-call allow-list");
    }
    // The protections remove their calls from the allow-list here, as their own filters would.
    if (yes(unit, "ProtectClock"))
        expand(groups, "@clock", denied);
    if (yes(unit, "ProtectKernelModules"))
        expand(groups, "@module", denied);
    if (yes(unit, "PrivateDevices"))
        expand(groups, "@raw-io", denied);
    if (yes(unit, "ProtectKernelLogs"))
        denied.insert("syslog");
    if (yes(unit, "ProtectHostname"))
        denied.insert({"sethostname", "setdomainname"});

    const std::string errorName = value(unit, "SystemCallErrorNumber");
    // Calls not on the list fail with the unit's error number, or kill the process when none is
    // set.
    scmp_filter_ctx filter =
        seccomp_init(errorName.empty() ? SCMP_ACT_KILL_PROCESS : SCMP_ACT_ERRNO(errnoNamed(errorName)));
    for (const std::string &name : allowed) {
        if (denied.count(name))
            continue;
        const int number = syscallNumber(name);
        if (number == __NR_SCMP_ERROR || number < 0)
            continue; // another architecture's call
        if (const int error = seccomp_rule_add(filter, SCMP_ACT_ALLOW, number, 0); error != 0) {
            errno = -error;
            fail("seccomp rule for " + name);
        }
    }
    load(filter, "SystemCallFilter");
}

// Starts from "-all" and adds each bounding-set capability not dropped, lowercased without its
// first four characters, so CAP_NET_ADMIN becomes ",+net_admin". Dropped names are compared before
// lowercasing, so they must be written as in the unit.
std::string capabilityArgument(const Unit &unit, const std::set<std::string> &dropped)
{
    std::string argument = "-all";
    for (std::string capability : values(unit, "CapabilityBoundingSet")) {
        if (dropped.count(capability))
            continue;
        for (char &c : capability)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        argument += ",+" + capability.substr(4);
    }
    return argument;
}

} // namespace

// Two stages. This one sets up the control groups, mounts and umask, then runs setpriv. setpriv
// sets the capabilities and no_new_privs, then runs this program again with --filter. That run
// loads the seccomp filters and runs the program, so the filters never apply to setpriv itself.
int main(int argc, char *argv[])
{
    // Second stage, after setpriv: hardened_launch --filter <unit> -- <program> [args...]
    if (argc >= 5 && std::string(argv[1]) == "--filter" && std::string(argv[3]) == "--") {
        const Unit unit = readService(argv[2]);
        loadArgumentFilters(unit);
        loadSyscallFilter(unit);
        ::execv(argv[4], argv + 4);
        fail(std::string("exec ") + argv[4]);
    }

    if (argc < 5) {
        std::fprintf(stderr, "usage: hardened_launch <unit> <writableDir> [--drop CAP_X,...] -- <program> [args...]\n");
        return 64;
    }
    const char *unitPath = argv[1];
    const std::string writable = argv[2];
    int next = 3;
    std::set<std::string> dropped;
    // argc is at least 5 here, so argv[3] and argv[4] exist.
    if (std::string(argv[next]) == "--drop") {
        for (const std::string &capability : words(argv[next + 1], ","))
            dropped.insert(capability);
        next += 2;
    }
    // The program's arguments must follow "--". Otherwise it exits with 64 without a message.
    if (next >= argc || std::string(argv[next]) != "--")
        return 64;
    ++next;
    const Unit unit = readService(unitPath);
    // The limits are set before the mounts, because ProtectControlGroups can make /sys/fs/cgroup
    // read-only.
    limitResources(unit);
    setUpMounts(unit, writable);

    const std::string umaskText = value(unit, "UMask");
    if (!umaskText.empty())
        ::umask(mode_t(std::stoul(umaskText, nullptr, 8)));

    const std::string self = "/proc/self/exe";
    std::vector<std::string> command = {"setpriv", "--bounding-set=" + capabilityArgument(unit, dropped),
                                        "--inh-caps=-all"};
    // The kernel loads a seccomp filter only with no_new_privs or CAP_SYS_ADMIN. Since the
    // bounding set may drop the latter, any unit with a system-call filter gets no_new_privs.
    if (yes(unit, "NoNewPrivileges") || unit.count("SystemCallFilter"))
        command.push_back("--no-new-privs");
    // The exec through setpriv leaves this program's own path behind.
    char path[4096] = {};
    // readlink writes no terminating NUL. The buffer is zeroed and one byte is left free, so the
    // path always ends in one.
    if (::readlink(self.c_str(), path, sizeof path - 1) < 0)
        fail("readlink /proc/self/exe");
    // setpriv runs this program again in its --filter form, with the unit path and the program's
    // own arguments.
    command.insert(command.end(), {"--", path, "--filter", unitPath, "--"});
    for (int i = next; i < argc; ++i)
        command.push_back(argv[i]);
    std::vector<char *> arguments;
    // The pointers refer to the strings in command, which stays unchanged until the exec.
    for (std::string &word : command)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    ::execvp("setpriv", arguments.data());
    fail("exec setpriv");
}
