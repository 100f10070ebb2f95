// SPDX-License-Identifier: MIT
// Counter throughput and the flow source's cost per poll.
#include <atomic>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "network/counter.h"
#include "network/sock_diag_flow_source.h"

namespace {

std::optional<QString> fixedPath(quint32 pid, int &)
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

struct NullHandler final : FlowHandler
{
    void handleNewFlow(const FilterFlow &) override { ++flows; }
    void handleReport(const FilterReport &) override { ++reports; }
    qint64 flows = 0;
    qint64 reports = 0;
};

// Opens pairs of loopback connections: two sockets per pair.
class OpenSockets
{
public:
    explicit OpenSockets(int pairs)
    {
        rlimit limit{rlim_t(pairs * 2 + 1024), rlim_t(pairs * 2 + 1024)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr *>(&address), size);
        ::listen(listener, 128);
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
        for (int i = 0; i < pairs; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (client < 0 || ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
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

} // namespace

// The flow source runs on a Qt event loop's thread.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
