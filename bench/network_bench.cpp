// SPDX-License-Identifier: MIT
// Counter throughput and the flow source's cost per poll; with
// --shared-load, the daemon itself on a loopback load, side by side with its
// socket diagnostics fallback and with no daemon at all; with --hostile, the
// daemon's memory and CPU under what one ordinary user can throw at it; with
// --kernel-cost [connections [rounds]] [daemon...], what the kernel programs
// of each daemon given (by default the one built) take per short connection,
// by the kernel's own accounting, the daemons taking turns round by round;
// with --reply-flood, the daemon's memory and CPU while one user's peers ask
// for counts and never read the replies.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <bpf/bpf.h>

#include <QCoreApplication>
#include <QFileInfo>

#include "network_daemon/counting/counter.h"
#include "network_daemon/ebpf/ebpf_flow_source.h"
#include "network_daemon/service/handed_over_state.h"
#include "network_daemon/fallback/sock_diag_flow_source.h"

namespace {

std::optional<QString> fixedPath(quint32 pid, quint32, int &)
{
    return QStringLiteral("/usr/bin/app%1").arg(pid % 16);
}

FilterFlow flow(quint64 id, quint32 pid)
{
    return FilterFlow{QByteArray(reinterpret_cast<const char *>(&id), sizeof id), auditTokenForPid(pid), QString(),
                      QStringLiteral("192.0.2.%1").arg(id % 200)};
}

// Reports of 8 threads (or one) into one counter: the cost of the one lock
// under contention.
void BM_CounterUpdate(benchmark::State &state)
{
    static std::unique_ptr<Counter> counter;
    static std::atomic<qint64> totalBytes = 0;
    if (state.thread_index() == 0)
        counter = std::make_unique<Counter>(Counter::systemClock, QTimeZone::utc(), fixedPath);
    constexpr int flowsPerThread = 256;
    std::vector<FilterFlow> flows;
    for (int i = 0; i < flowsPerThread; ++i)
        flows.push_back(flow(quint64(state.thread_index()) << 32 | quint64(i), quint32(i)));
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes += 1000;
        for (const FilterFlow &item : flows)
            counter->update(item, bytes, bytes / 2, false);
    }
    state.SetItemsProcessed(state.iterations() * flowsPerThread);
    totalBytes += bytes;
    if (state.thread_index() == 0)
        benchmark::DoNotOptimize(counter->take());
}
BENCHMARK(BM_CounterUpdate)->Threads(1)->Threads(8)->UseRealTime();

// A take that drains 100 000 buckets and encodes them.
void BM_Take100000Buckets(benchmark::State &state)
{
    Counter counter(Counter::systemClock, QTimeZone::utc(), fixedPath);
    constexpr quint64 buckets = 100000;
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bytes += 10;
        for (quint64 i = 0; i < buckets; ++i) {
            FilterFlow item = flow(i, quint32(i % 64));
            item.remoteAddress = QStringLiteral("host%1.example").arg(i);
            // One user may hold only so many buckets: a hundred users.
            item.ownerUid = quint32(1000 + i / 1000);
            counter.update(item, bytes, bytes, false);
        }
        state.ResumeTiming();
        const QByteArray json = counter.take();
        benchmark::DoNotOptimize(json.data());
        state.counters["bytes"] = double(json.size());
    }
    state.SetItemsProcessed(state.iterations() * qint64(buckets));
}
BENCHMARK(BM_Take100000Buckets)->Unit(benchmark::kMillisecond);

// What the daemon writes for its next run after a scan that changed the
// counts: the untaken buckets (of a hundred users at most) written whole to a
// file and renamed over the last. (The marks of open TCP sockets add some 40
// bytes a socket.)
void BM_KeepHandedOverState(benchmark::State &state)
{
    Counter counter(Counter::systemClock, QTimeZone::utc(), fixedPath);
    const quint64 buckets = quint64(state.range(0));
    for (quint64 i = 0; i < buckets; ++i) {
        FilterFlow item = flow(i, quint32(i % 64));
        item.remoteAddress = QStringLiteral("host%1.example").arg(i);
        item.ownerUid = quint32(1000 + i / 1000);
        counter.update(item, 10, 10, false);
    }
    char folder[] = "/tmp/kivimo-bench-state-XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    EbpfFlowSource source;
    HandedOverState kept(counter, source, QString::fromLatin1(folder));
    for (auto _ : state)
        kept.save();
    state.counters["file bytes"] = double(QFileInfo(kept.filePath()).size());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_KeepHandedOverState)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One user's program sends a byte to each of 100 000 distinct hosts, a flow
// each, and nobody takes: the heap the counter keeps for it, which its caps
// hold whatever the number of hosts. With the argument 100, the same hosts
// come from a hundred users, below every cap: what one user cost before.
void BM_HostileDistinctHosts(benchmark::State &state)
{
    const auto lookup = [](quint32, auto &&...) -> std::optional<QString> { return QStringLiteral("/usr/bin/flood"); };
    constexpr quint64 hosts = 100000;
    const quint64 owners = quint64(state.range(0));
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        Counter counter(Counter::systemClock, QTimeZone::utc(), lookup);
        for (quint64 i = 0; i < hosts; ++i) {
            FilterFlow item = flow(i, 7);
            item.remoteAddress = QStringLiteral("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 0xff).arg(i & 0xff);
            item.ownerUid = quint32(1000 + i % owners);
            counter.update(item, 1, 0, true);
        }
        state.counters["buckets"] = double(counter.bucketCount());
        state.counters["heapMiB"] = double(mallinfo2().uordblks - before) / (1024.0 * 1024.0);
    }
    state.SetItemsProcessed(state.iterations() * qint64(hosts));
}
BENCHMARK(BM_HostileDistinctHosts)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

struct NullHandler final : FlowHandler
{
    void handleNewFlow(const FilterFlow &) override { ++flows; }
    void handleReport(const FilterReport &) override { ++reports; }
    qint64 flows = 0;
    qint64 reports = 0;
};

// A listening loopback socket and its address.
sockaddr_in listenLoopback(int &listener)
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), size);
    ::listen(listener, 512);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
    return address;
}

// Opens pairs of loopback connections: two sockets per pair.
class OpenSockets
{
public:
    explicit OpenSockets(int pairs)
    {
        rlimit limit{rlim_t(pairs * 2 + 1024), rlim_t(pairs * 2 + 1024)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        int listener = -1;
        const sockaddr_in address = listenLoopback(listener);
        for (int i = 0; i < pairs; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (client < 0 || ::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
                break;
            const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            m_fds.push_back(client);
            if (server >= 0)
                m_fds.push_back(server);
        }
        ::close(listener);
    }
    ~OpenSockets()
    {
        // Reset rather than close in order, so no TIME_WAIT sockets are left
        // to slow down the next run's dumps.
        const linger reset{1, 0};
        for (const int fd : m_fds) {
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(fd);
        }
    }
    qsizetype count() const { return qsizetype(m_fds.size()); }

private:
    std::vector<int> m_fds;
};

// A steady poll over 10 000 open sockets: no socket is new, so no /proc walk.
void BM_FlowSourcePoll10000Sockets(benchmark::State &state)
{
    OpenSockets sockets(5000);
    NullHandler handler;
    SockDiagFlowSource source(3600 * 1000);
    if (source.start(handler)) {
        state.SkipWithError("no socket diagnostics");
        return;
    }
    const int scans = source.ownerScans();
    for (auto _ : state)
        source.poll();
    state.counters["sockets"] = double(sockets.count());
    state.counters["flows"] = double(source.flowCount());
    state.counters["ownerScansDuringPolls"] = double(source.ownerScans() - scans);
}
BENCHMARK(BM_FlowSourcePoll10000Sockets)->Unit(benchmark::kMillisecond);

// The first poll over 10 000 sockets, which finds every owner through /proc.
void BM_FlowSourceFirstPoll10000Sockets(benchmark::State &state)
{
    OpenSockets sockets(5000);
    NullHandler handler;
    for (auto _ : state) {
        SockDiagFlowSource source(3600 * 1000);
        if (source.start(handler)) {
            state.SkipWithError("no socket diagnostics");
            return;
        }
    }
    state.counters["sockets"] = double(sockets.count());
}
BENCHMARK(BM_FlowSourceFirstPoll10000Sockets)->Unit(benchmark::kMillisecond);

// The shared loopback load ------------------------------------------------

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds to move bytes over one loopback connection.
double transfer(qint64 bytes)
{
    int listener = -1;
    const sockaddr_in address = listenLoopback(listener);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    const double start = now();
    std::thread writer([&] {
        std::vector<char> chunk(1 << 20, 'x');
        for (qint64 sent = 0; sent < bytes;) {
            const ssize_t n = ::send(client, chunk.data(), size_t(std::min<qint64>(qint64(chunk.size()), bytes - sent)),
                                     MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        ::shutdown(client, SHUT_WR);
    });
    std::vector<char> buffer(1 << 20);
    while (::recv(server, buffer.data(), buffer.size(), 0) > 0) {}
    writer.join();
    const double seconds = now() - start;
    ::close(client);
    ::close(server);
    return seconds;
}

// A thread that accepts count connections on listener and reads each to its end.
std::thread sinkOf(int listener, int count)
{
    return std::thread([listener, count] {
        std::vector<char> buffer(4096);
        for (int i = 0; i < count; ++i) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            while (fd >= 0 && ::recv(fd, buffer.data(), buffer.size(), 0) > 0) {}
            ::close(fd);
        }
    });
}

// Seconds for count connections of 1000 bytes each, opened and closed one
// after the other, with a sink reading each to its end.
double shortConnections(int count)
{
    int listener = -1;
    const sockaddr_in address = listenLoopback(listener);
    std::thread sink = sinkOf(listener, count);
    const std::vector<char> data(1000, 'y');
    const double start = now();
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
    sink.join();
    const double seconds = now() - start;
    ::close(listener);
    return seconds;
}

// The resident memory (MiB) and CPU seconds of a process.
std::pair<double, double> residentAndCpu(pid_t pid)
{
    double rss = 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            rss = std::stod(line.substr(6)) / 1024;
    }
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 0; i < 13 && fields >> field; ++i) {
        if (i == 11 || i == 12)
            ticks += std::stod(field);
    }
    return {rss, ticks / double(::sysconf(_SC_CLK_TCK))};
}

// The daemon as installed, in a run folder of its own; with eBPF denied
// (no CAP_BPF, CAP_PERFMON nor CAP_SYS_ADMIN) it falls back to socket diagnostics.
class Daemon
{
public:
    Daemon(const char *binary, bool allowEbpf)
    {
        char folder[] = "/tmp/kivimo-bench-XXXXXX";
        m_folder = ::mkdtemp(folder) ? folder : "/tmp";
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setenv("KIVIMO_RUN_DIR", m_folder.c_str(), 1);
            ::setenv("KIVIMO_STATE_DIR", (m_folder + "/state").c_str(), 1);
            if (allowEbpf)
                ::execl(binary, binary, nullptr);
            else
                ::execl("/usr/bin/setpriv", "setpriv", "--bounding-set=-bpf,-perfmon,-sys_admin", "--inh-caps=-all",
                        binary, nullptr);
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    ~Daemon()
    {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    bool running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
    // Where its resident memory is: "anonymous (heap and changed pages) /
    // files (libraries) / shared (the ring buffer)", in MiB.
    std::string residentParts() const
    {
        double parts[3] = {};
        const char *const names[3] = {"RssAnon:", "RssFile:", "RssShmem:"};
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            for (int i = 0; i < 3; ++i) {
                if (line.rfind(names[i], 0) == 0)
                    parts[i] = std::stod(line.substr(std::strlen(names[i]))) / 1024;
            }
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.1f / %.1f / %.1f", parts[0], parts[1], parts[2]);
        return text;
    }
    double cpuSeconds() const { return residentAndCpu(m_pid).second; }
    double rssMiB() const { return residentAndCpu(m_pid).first; }

private:
    pid_t m_pid = -1;
    std::string m_folder;
};

double ownCpuSeconds()
{
    rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Round
{
    double transferSeconds = 0;
    double shortSeconds = 0;
    // CPU time of this process (the counted programs) for each load: the
    // kernel's work on loopback lands there, and it varies less than wall time.
    double transferCpuSeconds = 0;
    double shortCpuSeconds = 0;
    double daemonCpuSeconds = 0;
    double rssMiB = 0;
};

double medianOf(const std::vector<Round> &rounds, double Round::*field)
{
    std::vector<double> values;
    for (const Round &round : rounds)
        values.push_back(round.*field);
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int sharedLoad(double idleSeconds, const char *binary)
{
    if (::geteuid() != 0) {
        std::fprintf(stderr, "--shared-load runs the daemon, which needs root\n");
        return 1;
    }
    constexpr qint64 TransferBytes = qint64(1) << 30;
    constexpr int ShortConnections = 5000;
    const char *conditions[] = {"no daemon", "eBPF", "sock_diag"};
    std::vector<Round> rounds[3];
    std::printf("%-10s %5s %8s %8s %10s %10s %12s %8s\n", "daemon", "round", "1GiB s", "CPU s", "5000conn s", "CPU s",
                "daemon CPU s", "RSS MiB");
    // Alternating, so that drift of the machine touches every condition alike.
    for (int round = 0; round < 3; ++round) {
        for (int condition = 0; condition < 3; ++condition) {
            std::unique_ptr<Daemon> daemon;
            if (condition > 0)
                daemon = std::make_unique<Daemon>(binary, condition == 1);
            if (daemon && !daemon->running()) {
                std::fprintf(stderr, "the daemon did not start\n");
                return 1;
            }
            const double cpuBefore = daemon ? daemon->cpuSeconds() : 0;
            Round result;
            {
                OpenSockets idle(1000);
                std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
            }
            double cpu = ownCpuSeconds();
            result.transferSeconds = transfer(TransferBytes);
            result.transferCpuSeconds = ownCpuSeconds() - cpu;
            cpu = ownCpuSeconds();
            result.shortSeconds = shortConnections(ShortConnections);
            result.shortCpuSeconds = ownCpuSeconds() - cpu;
            // The last closing reports and a scan after them.
            std::this_thread::sleep_for(std::chrono::milliseconds(3500));
            if (daemon) {
                result.daemonCpuSeconds = daemon->cpuSeconds() - cpuBefore;
                result.rssMiB = daemon->rssMiB();
            }
            rounds[condition].push_back(result);
            std::printf("%-10s %5d %8.3f %8.3f %10.3f %10.3f %12.3f %8.1f\n", conditions[condition], round + 1,
                        result.transferSeconds, result.transferCpuSeconds, result.shortSeconds, result.shortCpuSeconds,
                        result.daemonCpuSeconds, result.rssMiB);
            std::fflush(stdout);
        }
    }
    std::printf("\nmedians\n");
    auto change = [&](int condition, double Round::*field) {
        return 100 * (medianOf(rounds[condition], field) / medianOf(rounds[0], field) - 1);
    };
    for (int condition = 0; condition < 3; ++condition) {
        std::printf(
            "%-10s 1GiB %.3f s (%+.1f%%) CPU %.3f s (%+.1f%%); 5000 connections %.3f s (%+.1f%%) CPU %.3f s (%+.1f%%); "
            "daemon CPU %.3f s, RSS %.1f MiB\n",
            conditions[condition], medianOf(rounds[condition], &Round::transferSeconds),
            change(condition, &Round::transferSeconds), medianOf(rounds[condition], &Round::transferCpuSeconds),
            change(condition, &Round::transferCpuSeconds), medianOf(rounds[condition], &Round::shortSeconds),
            change(condition, &Round::shortSeconds), medianOf(rounds[condition], &Round::shortCpuSeconds),
            change(condition, &Round::shortCpuSeconds), medianOf(rounds[condition], &Round::daemonCpuSeconds),
            medianOf(rounds[condition], &Round::rssMiB));
    }
    return 0;
}

// The hostile load ----------------------------------------------------------
// What one ordinary local user (nobody) can make the daemon hold and spend:
// one byte to each of 100 000 distinct hosts, 20 000 short processes of one
// program at a path too long for the kernel to spell, then socket churn
// beside some 51 000 held sockets.

constexpr uid_t Nobody = 65534;
// Another ordinary account, whose share of the kernel's table nobody's held
// sockets leave free.
constexpr uid_t Other = 65533;

// Runs work in a child process as uid (group nobody), with that many
// descriptors allowed.
pid_t runAs(uid_t uid, const std::function<int()> &work, rlim_t descriptors = 0)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (descriptors) {
            const rlimit limit{descriptors, descriptors};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
        ::_exit(work());
    }
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One byte to a loopback address and a port nobody listens at.
void sendByte(quint32 address)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = htonl(address);
    ::sendto(fd, "x", 1, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    ::close(fd);
}

// A socket each, to as many distinct addresses in 127.0.0.0/8.
int distinctHosts(int count)
{
    for (int i = 0; i < count; ++i)
        sendByte((127u << 24) | ((1u + quint32(i) / 65536) << 16) | (quint32(i) & 0xffff));
    return 0;
}

// Short children, 32 at a time, each sending one byte and ending.
int shortProcesses(int count)
{
    int running = 0;
    for (int i = 0; i < count; ++i) {
        if (running == 32) {
            ::wait(nullptr);
            --running;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            sendByte(INADDR_LOOPBACK);
            ::_exit(0);
        }
        if (pid > 0)
            ++running;
    }
    while (running-- > 0)
        ::wait(nullptr);
    return 0;
}

// A copy of this program at a path of about 3.6 thousand characters, its
// components longer than the kernel's walk spells; removed with the object.
class LongPathProgram
{
public:
    LongPathProgram()
    {
        char folder[] = "/tmp/kivimo-hostile-XXXXXX";
        if (!::mkdtemp(folder))
            return;
        m_top = folder;
        ::chmod(folder, 0755);
        std::string path = m_top;
        for (int depth = 0; depth < 30; ++depth) {
            path += '/' + std::string(119, char('a' + depth % 26));
            if (::mkdir(path.c_str(), 0755) != 0)
                return;
        }
        path += "/hostile";
        std::error_code error;
        std::filesystem::copy_file("/proc/self/exe", path, error);
        if (!error && ::chmod(path.c_str(), 0755) == 0)
            m_path = path;
    }
    ~LongPathProgram()
    {
        std::error_code error;
        if (!m_top.empty())
            std::filesystem::remove_all(m_top, error);
    }
    const std::string &path() const { return m_path; }

private:
    std::string m_top;
    std::string m_path;
};

// Holds count idle UDP sockets until its pipe closes.
int holdSockets(int count, int stop)
{
    std::vector<int> held;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        held.push_back(fd);
    }
    char byte;
    while (::read(stop, &byte, 1) > 0) {}
    return held.size() == size_t(count) ? 0 : 1;
}

// socket() and close() in a loop until its pipe closes, adding to done.
int churnSockets(int stop, std::atomic<qint64> *done)
{
    ::fcntl(stop, F_SETFL, O_NONBLOCK);
    for (;;) {
        for (int i = 0; i < 1000; ++i)
            ::close(::socket(AF_INET, i % 2 ? SOCK_STREAM : SOCK_DGRAM, 0));
        *done += 1000;
        char byte;
        if (::read(stop, &byte, 1) == 0)
            return 0;
    }
}

int hostileLoad(int processes, const char *binary, int rounds)
{
    if (::geteuid() != 0) {
        std::fprintf(stderr, "--hostile runs the daemon, which needs root\n");
        return 1;
    }
    constexpr int Hosts = 100'000;
    constexpr int HeldSockets = 51'000;
    constexpr int Churners = 3;
    constexpr double ChurnSeconds = 10;
    // The last closing records, a scan after them, and room for the heap to settle.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(4000)); };
    const LongPathProgram program;
    if (program.path().empty()) {
        std::fprintf(stderr, "can't make the program at a long path\n");
        return 1;
    }
    Daemon daemon(binary, true);
    if (!daemon.running()) {
        std::fprintf(stderr, "the daemon did not start\n");
        return 1;
    }
    std::printf("daemon %s\n", binary);
    std::printf("%-44s %8s %8s %14s   %s\n", "load (nobody; churn: uid 65533)", "wall s", "RSS MiB", "daemon CPU s",
                "anonymous / files / shared MiB");
    std::printf("%-44s %8s %8.1f %14.3f   %s\n", "started", "", daemon.rssMiB(), daemon.cpuSeconds(),
                daemon.residentParts().c_str());
    double cpu = 0;
    double start = 0;
    double wall = 0;
    // The same loads again: what the daemon keeps from one round to the next.
    for (int round = 1; round <= rounds; ++round) {
        if (rounds > 1)
            std::printf("round %d\n", round);

        cpu = daemon.cpuSeconds();
        start = now();
        if (waitFor(runAs(Nobody, [] { return distinctHosts(Hosts); })) != 0)
            return 1;
        wall = now() - start;
        settle();
        std::printf("%-44s %8.2f %8.1f %14.3f\n", "100000 distinct hosts, a socket each", wall, daemon.rssMiB(),
                    daemon.cpuSeconds() - cpu);

        cpu = daemon.cpuSeconds();
        start = now();
        const std::string count = std::to_string(processes);
        const std::string &path = program.path();
        if (waitFor(runAs(Nobody,
                          [&] {
                              ::execl(path.c_str(), path.c_str(), "--hostile-processes", count.c_str(), nullptr);
                              return 127;
                          }))
            != 0)
            return 1;
        wall = now() - start;
        settle();
        char label[64];
        std::snprintf(label, sizeof label, "%d short processes at a %zu-byte path", processes, path.size());
        std::printf("%-44s %8.2f %8.1f %14.3f\n", label, wall, daemon.rssMiB(), daemon.cpuSeconds() - cpu);

        int stop[2];
        if (::pipe2(stop, O_CLOEXEC) != 0)
            return 1;
        auto *done = static_cast<std::atomic<qint64> *>(
            ::mmap(nullptr, sizeof(std::atomic<qint64>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        if (done == MAP_FAILED)
            return 1;
        new (done) std::atomic<qint64>(0);
        std::vector<pid_t> load;
        for (int held = 0; held < HeldSockets; held += 17'000)
            load.push_back(runAs(
                Nobody,
                [&] {
                    ::close(stop[1]);
                    return holdSockets(std::min(17'000, HeldSockets - held), stop[0]);
                },
                18'000));
        // The held sockets are open before the churn starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        cpu = daemon.cpuSeconds();
        start = now();
        for (int i = 0; i < Churners; ++i)
            load.push_back(runAs(Other, [&] {
                ::close(stop[1]);
                return churnSockets(stop[0], done);
            }));
        std::this_thread::sleep_for(std::chrono::duration<double>(ChurnSeconds));
        const double churnCpu = daemon.cpuSeconds() - cpu;
        const qint64 churned = done->load();
        wall = now() - start;
        ::close(stop[1]);
        for (const pid_t pid : load)
            waitFor(pid);
        ::close(stop[0]);
        std::snprintf(label, sizeof label, "churn beside %d held sockets", HeldSockets);
        std::printf("%-44s %8.2f %8.1f %14.3f\n", label, wall, daemon.rssMiB(), churnCpu);
        std::printf("\nchurn: %.0f socket()/close() a second; daemon CPU %.1f%% of a core\n", double(churned) / wall,
                    100 * churnCpu / wall);
        ::munmap(done, sizeof(std::atomic<qint64>));
        settle();
        std::printf("%-44s %8s %8.1f %14s   %s\n", "after the round, settled", "", daemon.rssMiB(), "",
                    daemon.residentParts().c_str());
    }
    return 0;
}

// The kernel's run time and run count of each program of a daemon, by name.
struct ProgramCost
{
    std::string name;
    unsigned long long nanoseconds = 0;
    unsigned long long runs = 0;
};

const char *const CountingPrograms[] = {"sock_create", "sock_release", "skb_ingress", "skb_egress"};

// The counting programs loaded now, by id.
std::vector<std::pair<__u32, ProgramCost>> countingPrograms()
{
    std::vector<std::pair<__u32, ProgramCost>> programs;
    for (__u32 id = 0; bpf_prog_get_next_id(id, &id) == 0;) {
        const int fd = bpf_prog_get_fd_by_id(id);
        if (fd < 0)
            continue;
        bpf_prog_info info = {};
        __u32 size = sizeof info;
        if (bpf_obj_get_info_by_fd(fd, &info, &size) == 0) {
            for (const char *name : CountingPrograms) {
                if (std::string(info.name) == name)
                    programs.push_back({id, ProgramCost{name, info.run_time_ns, info.run_cnt}});
            }
        }
        ::close(fd);
    }
    return programs;
}

// count connections to a loopback sink, each from a process of its own that
// connects, sends 1000 bytes and closes, as short-lived programs do.
void connectionsFromNewProcesses(int count)
{
    int listener = -1;
    const sockaddr_in address = listenLoopback(listener);
    std::thread sink = sinkOf(listener, count);
    for (int i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            const char data[1000] = {};
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
            ::send(fd, data, sizeof data, MSG_NOSIGNAL);
            ::close(fd);
            ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
    }
    sink.join();
    ::close(listener);
}

int kernelCost(int connections, int rounds, std::vector<const char *> daemons)
{
    if (::geteuid() != 0) {
        std::fprintf(stderr, "--kernel-cost runs the daemon, which needs root\n");
        return 1;
    }
    if (daemons.empty())
        daemons.push_back(KIVIMO_NETWORK_BINARY);
    // Kept on while this descriptor is open.
    const int stats = bpf_enable_stats(BPF_STATS_RUN_TIME);
    if (stats < 0) {
        std::fprintf(stderr, "the kernel keeps no run time statistics here\n");
        return 1;
    }
    std::vector<std::vector<double>> totals(daemons.size());
    // Each program's figure per round, by daemon.
    std::vector<std::vector<std::vector<double>>> parts(daemons.size(),
                                                        std::vector<std::vector<double>>(std::size(CountingPrograms)));
    // "waited": how long after the daemon's start (and the 1.5 s given it)
    // its programs were first seen running.
    std::printf("%-6s %-5s %12s %12s %12s %12s %10s %12s %10s\n", "daemon", "round", "sock_create", "sock_release",
                "skb_ingress", "skb_egress", "µs/conn", "runs/conn", "waited s");
    for (int round = 0; round < rounds; ++round) {
        for (size_t which = 0; which < daemons.size(); ++which) {
            std::vector<__u32> before;
            for (const auto &[id, cost] : countingPrograms())
                before.push_back(id);
            Daemon daemon(daemons[which], true);
            if (!daemon.running()) {
                std::fprintf(stderr, "the daemon %s did not start\n", daemons[which]);
                return 1;
            }
            auto ours = [&] {
                std::vector<ProgramCost> costs(std::size(CountingPrograms));
                for (const auto &[id, cost] : countingPrograms()) {
                    if (std::find(before.begin(), before.end(), id) != before.end())
                        continue;
                    for (size_t i = 0; i < costs.size(); ++i) {
                        if (cost.name == CountingPrograms[i]) {
                            costs[i].nanoseconds += cost.nanoseconds;
                            costs[i].runs += cost.runs;
                        }
                    }
                }
                return costs;
            };
            // The daemon attaches its programs a while after it starts, later
            // on a busy machine or for a daemon slower to start: connections
            // made before pass them by, and the round shows fewer runs, and
            // less time, per connection than the programs cost. So the round
            // starts once each of them has run for a socket of this process.
            const double started = now();
            bool attached = false;
            while (!attached && now() - started < 60) {
                const std::vector<ProgramCost> before = ours();
                // A datagram to a socket of its own: created, sent, received
                // and released.
                const int receiver = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                sockaddr_in to = {};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                socklen_t size = sizeof to;
                ::bind(receiver, reinterpret_cast<const sockaddr *>(&to), size);
                ::getsockname(receiver, reinterpret_cast<sockaddr *>(&to), &size);
                const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                ::sendto(probe, "p", 1, 0, reinterpret_cast<const sockaddr *>(&to), size);
                ::close(probe);
                ::close(receiver);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const std::vector<ProgramCost> after = ours();
                attached = true;
                for (size_t i = 0; i < after.size(); ++i)
                    attached = attached && after[i].runs > before[i].runs;
            }
            if (!attached) {
                std::fprintf(stderr, "the programs of the daemon %s never ran\n", daemons[which]);
                return 1;
            }
            const double attachSeconds = now() - started;
            const std::vector<ProgramCost> start = ours();
            connectionsFromNewProcesses(connections);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const std::vector<ProgramCost> end = ours();
            double total = 0;
            double runs = 0;
            std::printf("%-6zu %-5d", which + 1, round + 1);
            for (size_t i = 0; i < end.size(); ++i) {
                const double each = double(end[i].nanoseconds - start[i].nanoseconds) / 1000.0 / connections;
                total += each;
                runs += double(end[i].runs - start[i].runs) / connections;
                parts[which][i].push_back(each);
                std::printf(" %12.3f", each);
            }
            std::printf(" %10.3f %12.2f %10.2f\n", total, runs, attachSeconds);
            std::fflush(stdout);
            totals[which].push_back(total);
        }
    }
    const auto median = [](std::vector<double> figures) {
        std::sort(figures.begin(), figures.end());
        const size_t middle = figures.size() / 2;
        return figures.size() % 2 ? figures[middle] : (figures[middle - 1] + figures[middle]) / 2;
    };
    std::printf("\nmedians of %d rounds (µs per connection)\n%-6s %12s %12s %12s %12s %10s\n", rounds, "daemon",
                "sock_create", "sock_release", "skb_ingress", "skb_egress", "all four");
    for (size_t which = 0; which < daemons.size(); ++which) {
        std::printf("%-6zu", which + 1);
        for (const std::vector<double> &figures : parts[which])
            std::printf(" %12.3f", median(figures));
        std::printf(" %10.3f   %s\n", median(totals[which]), daemons[which]);
    }
    // Load moves every daemon's figures together within a round: the ratio
    // to the first daemon in the same round is steadier than either figure.
    for (size_t which = 1; which < daemons.size(); ++which) {
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round)
            ratios.push_back(totals[which][size_t(round)] / totals[0][size_t(round)]);
        std::printf("%zu against 1, same round: median ratio %.3f\n", which + 1, median(ratios));
    }
    ::close(stats);
    return 0;
}

} // namespace

// The flow source runs on a Qt event loop's thread.
// --reply-flood <daemon> <app> <Info.plist> [seconds]: the daemon (built with
// the team of app) installed in a folder of its own, and nobody running app,
// as any user may run the installed one: the per-uid cap of connections sending whole
// take requests and never reading a reply, started again whenever the
// daemon closed them all. Prints the daemon's resident memory and CPU share
// every two seconds, and its memory once the flood has ended.
int replyFlood(const std::string &daemon, const std::string &app, const std::string &infoPlist, double seconds)
{
    if (::geteuid() != 0) {
        std::fprintf(stderr, "--reply-flood runs the daemon and a client as nobody, which needs root\n");
        return 1;
    }
    namespace fs = std::filesystem;
    char folder[] = "/tmp/kivimo-flood-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const fs::path root = folder;
    std::error_code error;
    fs::create_directories(root / "lib/kivimo", error);
    fs::create_directories(root / "share/kivimo/network", error);
    fs::create_directories(root / "run", error);
    fs::copy_file(daemon, root / "lib/kivimo/kivimo-network", error);
    fs::copy_file(infoPlist, root / "share/kivimo/network/Info.plist", error);
    fs::copy_file(app, root / "app", error);
    for (const fs::path &path : {root, root / "lib", root / "lib/kivimo", root / "run", root / "app"})
        ::chmod(path.c_str(), 0755);
    const std::string socket = (root / "run/io.kivimo.Kivimo.network.sock").string();
    const pid_t daemonPid = ::fork();
    if (daemonPid == 0) {
        ::setenv("KIVIMO_RUN_DIR", (root / "run").c_str(), 1);
        ::setenv("KIVIMO_STATE_DIR", (root / "state").c_str(), 1);
        const std::string binary = (root / "lib/kivimo/kivimo-network").string();
        ::execl(binary.c_str(), binary.c_str(), nullptr);
        ::_exit(127);
    }
    for (int i = 0; i < 100 && !fs::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto flood = [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            const std::string client = (root / "app").string();
            ::execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", client.c_str(),
                    "flood", socket.c_str(), "8", nullptr);
            ::_exit(127);
        }
        return pid;
    };
    const auto [startRss, startCpu] = residentAndCpu(daemonPid);
    std::printf("daemon at start: %.1f MiB\n", startRss);
    pid_t client = flood();
    int rounds = 1;
    double peak = startRss;
    double lastCpu = startCpu;
    const double start = now();
    double last = start;
    while (now() - start < seconds) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        if (::waitpid(client, nullptr, WNOHANG) == client) {
            client = flood();
            ++rounds;
        }
        const auto [rss, cpu] = residentAndCpu(daemonPid);
        peak = std::max(peak, rss);
        std::printf("%5.0f s: %.1f MiB, %.1f%% of a core\n", now() - start, rss,
                    100 * (cpu - lastCpu) / (now() - last));
        lastCpu = cpu;
        last = now();
    }
    ::kill(client, SIGKILL);
    ::waitpid(client, nullptr, 0);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const auto [endRss, endCpu] = residentAndCpu(daemonPid);
    std::printf("flood of %d rounds over %.0f s: peak %.1f MiB, CPU %.2f s (%.1f%% of a core); %.1f MiB after it\n",
                rounds, seconds, peak, endCpu - startCpu, 100 * (endCpu - startCpu) / (now() - start), endRss);
    ::kill(daemonPid, SIGTERM);
    ::waitpid(daemonPid, nullptr, 0);
    fs::remove_all(root, error);
    return 0;
}

int main(int argc, char *argv[])
{
    // --shared-load [idle seconds [daemon binary]]
    if (argc > 1 && std::string(argv[1]) == "--shared-load")
        return sharedLoad(argc > 2 ? std::atof(argv[2]) : 10, argc > 3 ? argv[3] : KIVIMO_NETWORK_BINARY);
    // --reply-flood <daemon> <app> <Info.plist> [seconds]
    if (argc >= 5 && std::string(argv[1]) == "--reply-flood")
        return replyFlood(argv[2], argv[3], argv[4], argc > 5 ? std::atof(argv[5]) : 30);
    // --hostile [processes [daemon binary [rounds]]]
    if (argc > 1 && std::string(argv[1]) == "--hostile")
        return hostileLoad(argc > 2 ? std::atoi(argv[2]) : 20'000, argc > 3 ? argv[3] : KIVIMO_NETWORK_BINARY,
                           argc > 4 ? std::max(1, std::atoi(argv[4])) : 1);
    if (argc == 3 && std::string(argv[1]) == "--hostile-processes")
        return shortProcesses(std::atoi(argv[2]));
    if (argc > 1 && std::string(argv[1]) == "--kernel-cost") {
        // A second number, if any, is the rounds; the rest are daemons.
        const bool rounds = argc > 3 && std::string(argv[3]).find_first_not_of("0123456789") == std::string::npos;
        return kernelCost(argc > 2 ? std::atoi(argv[2]) : 10000, rounds ? std::max(1, std::atoi(argv[3])) : 3,
                          std::vector<const char *>(argv + std::min(argc, rounds ? 4 : 3), argv + argc));
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
