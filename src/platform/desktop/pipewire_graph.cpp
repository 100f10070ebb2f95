// SPDX-License-Identifier: MIT
#include "platform/desktop/pipewire_graph.h"

#include <algorithm>

#include "platform/posix/process_files.h"

namespace {

// PID_MAX_LIMIT of the kernel: no process ever has a larger id.
constexpr pid_t PidMaxLimit = 4'194'304;

bool isStream(const QByteArray &mediaClass)
{
    // A stream's class may end in Audio, Video or, before its format is
    // known, Unknown.
    return mediaClass.startsWith("Stream/Input/");
}

bool isCamera(const QByteArray &mediaClass)
{
    return mediaClass == "Video/Source";
}

// Sources proper and virtual ones, and devices that capture and play at once.
bool isMicrophone(const QByteArray &mediaClass)
{
    return mediaClass == "Audio/Source" || mediaClass.startsWith("Audio/Source/") || mediaClass == "Audio/Duplex";
}

} // namespace

void PipeWireGraph::remove(quint32 id)
{
    // An id names one object of whatever kind, so it is erased from every table; tables that lack
    // it are left as they are.
    clients.erase(id);
    nodes.erase(id);
    monitorPorts.erase(id);
    links.erase(id);
}

PipeWireSensorState PipeWireGraph::sensorState() const
{
    PipeWireSensorState state;
    // Each active link from a known node into a known recording stream can yield one use; a link
    // whose nodes are not yet known is skipped until both appear.
    for (const auto &[id, link] : links) {
        if (!link.active)
            continue;
        const auto source = nodes.find(link.outputNode);
        const auto stream = nodes.find(link.inputNode);
        if (source == nodes.end() || stream == nodes.end() || !isStream(stream->second.mediaClass))
            continue;
        PipeWireSensor sensor;
        // A camera counts when the source itself runs. A microphone counts when the stream runs
        // and the link leaves a port not marked as monitor, since a monitor port carries what a
        // device plays.
        if (isCamera(source->second.mediaClass) && source->second.running) {
            sensor = PipeWireSensor::Camera;
            state.cameraRunning = true;
        } else if (isMicrophone(source->second.mediaClass) && !monitorPorts.count(link.outputPort)
                   && stream->second.running) {
            sensor = PipeWireSensor::Microphone;
            state.microphoneRunning = true;
        } else {
            continue;
        }
        PipeWireSensorUse use{sensor, std::nullopt, {}};
        // With no client id, or a client not yet known, the use keeps no pid and an empty app id.
        if (stream->second.clientId) {
            const auto client = clients.find(*stream->second.clientId);
            if (client != clients.end()) {
                use.pid = client->second.pid;
                use.portalAppId = client->second.portalAppId;
            }
        }
        state.uses.append(use);
    }
    // Sorting and then unique drops repeats, so two links from one source into one client's stream
    // give a single use. The fixed order also lets equal states compare equal.
    std::sort(state.uses.begin(), state.uses.end());
    state.uses.erase(std::unique(state.uses.begin(), state.uses.end()), state.uses.end());
    return state;
}

std::optional<pid_t> PipeWireGraph::securityPid(const char *text)
{
    if (!text)
        return std::nullopt;
    const std::optional<pid_t> pid = parsePid(QByteArray(text));
    // A parse failure, or a value above the kernel's limit, gives none.
    if (!pid || *pid > PidMaxLimit)
        return std::nullopt;
    return pid;
}

std::optional<quint32> PipeWireGraph::objectId(const char *text)
{
    if (!text)
        return std::nullopt;
    const QByteArray value(text);
    // At most ten digits and nothing else, so no sign, space or hex. For example "42" gives 42,
    // while "4294967295" passes this check and is refused below.
    if (value.isEmpty() || value.size() > 10
        || !std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qulonglong id = value.toULongLong(&ok);
    if (!ok || id > 0xffff'fffeULL) // 0xffffffff is SPA_ID_INVALID
        return std::nullopt;
    return static_cast<quint32>(id);
}
