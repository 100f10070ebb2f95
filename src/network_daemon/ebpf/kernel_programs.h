// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>

#include <QString>

struct kivimo_flows;
struct ring_buffer;

// The kernel programs and their maps: loaded, attached to the root of the
// cgroup v2 hierarchy, and the rings they send events through. All of it
// leaves with the daemon: a crash leaves no program behind.
class KernelPrograms
{
public:
    using EventHandler = int (*)(void *context, void *data, size_t size);

    KernelPrograms() = default;
    ~KernelPrograms();
    KernelPrograms(const KernelPrograms &) = delete;
    KernelPrograms &operator=(const KernelPrograms &) = delete;

    // Opens and loads the programs and their maps, attached nowhere yet.
    std::optional<QString> load();
    // cgroupRoot: where the programs attach; empty for the system's cgroup
    // v2 root (mounted under /run/kivimo when the system has none).
    std::optional<QString> attach(const QString &cgroupRoot);
    // The events and captures rings, each event handed to handler.
    std::optional<QString> openRings(EventHandler handler, void *context);
    void close();

    // The loaded programs' maps; none before load and after close.
    const kivimo_flows *maps() const { return m_skeleton; }
    int flowsMap() const;
    bool ringsOpen() const { return m_ring != nullptr; }
    // A descriptor that turns readable when events wait.
    int eventsDescriptor() const;
    // Hands every event waiting in the rings to the handler.
    void consume();

private:
    kivimo_flows *m_skeleton = nullptr;
    ring_buffer *m_ring = nullptr;
    int m_cgroupFd = -1;
};

// The text of an errno value, either sign.
QString errorText(int error);
