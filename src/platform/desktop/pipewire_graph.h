// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <set>
#include <tuple>

#include <QByteArray>
#include <QList>

enum class PipeWireSensor {
    Microphone,
    Camera,
};

// A stream taking from a microphone or a camera, and what the server itself
// knows of the client that made it.
struct PipeWireSensorUse
{
    PipeWireSensor sensor = PipeWireSensor::Microphone;
    // The process that connected the client, from the socket's peer
    // credentials; none when missing or not a believable pid.
    std::optional<pid_t> pid;
    // The app a desktop portal named when it opened the connection on an
    // app's behalf; meaningful only when pid is that portal.
    QByteArray portalAppId;

    bool operator==(const PipeWireSensorUse &) const = default;
    bool operator<(const PipeWireSensorUse &other) const
    {
        return std::tie(sensor, pid, portalAppId) < std::tie(other.sensor, other.pid, other.portalAppId);
    }
};

// What the graph says of the sensors: whether each is running for some
// stream, and the uses, sorted and without repeats.
struct PipeWireSensorState
{
    bool microphoneRunning = false;
    bool cameraRunning = false;
    QList<PipeWireSensorUse> uses;

    bool operator==(const PipeWireSensorState &) const = default;
};

// The part of PipeWire's object graph that tells who takes from a camera or
// a microphone, as the registry and the objects' info events describe it.
// Everything in it came from outside and was parsed by the functions below.
struct PipeWireGraph
{
    struct Client
    {
        std::optional<pid_t> pid;
        QByteArray portalAppId;
    };
    struct Node
    {
        QByteArray mediaClass;
        std::optional<quint32> clientId;
        bool running = false;
    };
    struct Link
    {
        quint32 outputNode = 0;
        quint32 outputPort = 0;
        quint32 inputNode = 0;
        bool active = false;
    };

    std::map<quint32, Client> clients;
    std::map<quint32, Node> nodes;
    std::set<quint32> monitorPorts;
    std::map<quint32, Link> links;

    // The object with this id is gone, whatever it was.
    void remove(quint32 id);
    // The camera runs while a running video source has an active link to a
    // stream; the microphone while an audio source's capture (not monitor)
    // port has an active link to a running recording stream.
    PipeWireSensorState sensorState() const;

    // pipewire.sec.pid as the server writes it: a decimal pid within the
    // kernel's limit, nothing else.
    static std::optional<pid_t> securityPid(const char *text);
    // An object id as the registry's properties write it ("client.id").
    static std::optional<quint32> objectId(const char *text);
};
