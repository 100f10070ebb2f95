// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <functional>

#include "platform/desktop/pipewire_graph.h"

namespace {

// securityPid takes only plain decimal digits with no sign, space, prefix or fraction, from 1 up
// to 4194304; every larger value, including ones past int range, gives nullopt rather than a
// wrapped pid.
TEST(PipeWireGraph, BelievesOnlyAPlainPidWithinTheKernelsLimit)
{
    struct Case
    {
        const char *text;
        std::optional<pid_t> expected;
    };
    const QList<Case> cases{
        {"4242", 4242},
        {"1", 1},
        {"4194304", 4194304},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"+12", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"12abc", std::nullopt},
        {"0x1f", std::nullopt},
        {"1.5", std::nullopt},
        {"4194305", std::nullopt},
        {"2147483647", std::nullopt},
        {"2147483648", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PipeWireGraph::securityPid(c.text), c.expected) << (c.text ? c.text : "(none)");
}

// objectId takes unsigned decimal digits from 0 up to 4294967294; a sign, trailing letters or any
// value past that limit gives nullopt.
TEST(PipeWireGraph, ReadsObjectIdsStrictly)
{
    struct Case
    {
        const char *text;
        std::optional<quint32> expected;
    };
    const QList<Case> cases{
        {"0", 0u},
        {"17", 17u},
        {"4294967294", 4294967294u},
        {"4294967295", std::nullopt}, // the invalid id
        {"4294967296", std::nullopt},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"17x", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PipeWireGraph::objectId(c.text), c.expected) << (c.text ? c.text : "(none)");
}

// Ids of the graph below.
constexpr quint32 Program = 10;
constexpr quint32 Camera = 1;
constexpr quint32 Viewer = 2;
constexpr quint32 Microphone = 3;
constexpr quint32 Recorder = 4;
constexpr quint32 Speaker = 5;
// CapturePort is the microphone link's output port; MonitorPort is put in monitorPorts, so a link
// from it counts as taking what is played and not as a microphone.
constexpr quint32 CapturePort = 30;
constexpr quint32 MonitorPort = 50;
constexpr quint32 CameraLink = 20;
constexpr quint32 MicrophoneLink = 21;
// ProgramPid is the pid stored for client Program; expected uses carry it when the stream names
// that client.
constexpr pid_t ProgramPid = 500;

// A program viewing a running camera and recording a microphone, both
// through active links.
PipeWireGraph capturingGraph()
{
    PipeWireGraph graph;
    // A client holds a pid and a portal app id, here empty.
    graph.clients[Program] = {ProgramPid, {}};
    // A node holds its media class, the client it belongs to (none for devices) and whether it
    // runs.
    graph.nodes[Camera] = {"Video/Source", std::nullopt, true};
    graph.nodes[Viewer] = {"Stream/Input/Video", Program, true};
    graph.nodes[Microphone] = {"Audio/Source", std::nullopt, true};
    graph.nodes[Recorder] = {"Stream/Input/Audio", Program, true};
    graph.nodes[Speaker] = {"Audio/Sink", std::nullopt, true};
    // Only ports listed here are treated as monitor ports; CapturePort is not listed.
    graph.monitorPorts.insert(MonitorPort);
    // A link holds output node, output port, input node and whether it is active; the camera link
    // uses port 0, which is no monitor port.
    graph.links[CameraLink] = {Camera, 0, Viewer, true};
    graph.links[MicrophoneLink] = {Microphone, CapturePort, Recorder, true};
    return graph;
}

// A sensor counts as running only when a running source node of its kind is tied by an active link
// to a running input stream; each case makes one change to capturingGraph and checks both flags
// and the uses.
TEST(PipeWireGraph, ASensorRunsForAStreamLinkedToItAndTheUseGoesToTheClientsPid)
{
    const PipeWireSensorUse cameraUse{PipeWireSensor::Camera, ProgramPid, {}};
    const PipeWireSensorUse microphoneUse{PipeWireSensor::Microphone, ProgramPid, {}};
    struct Case
    {
        const char *name;
        std::function<void(PipeWireGraph &)> change;
        bool microphone;
        bool camera;
        QList<PipeWireSensorUse> uses;
    };
    // Traced from the cases: any "Stream/Input/…" class counts as a consumer, even an unknown
    // format, while sinks and output streams do not; "Audio/Source", "Audio/Source/Virtual" and
    // "Audio/Duplex" count as microphones but "Audio/SourceX" does not; a missing client or one
    // without a pid gives a use with no pid, and a portal app id is copied into each use.
    const QList<Case> cases{
        {"both", [](PipeWireGraph &) {}, true, true, {microphoneUse, cameraUse}},
        {"camera not running", [](PipeWireGraph &g) { g.nodes[Camera].running = false; }, true, false, {microphoneUse}},
        {"camera link not active",
         [](PipeWireGraph &g) { g.links[CameraLink].active = false; },
         true,
         false,
         {microphoneUse}},
        {"a stream whose format is not known yet",
         [](PipeWireGraph &g) { g.nodes[Viewer].mediaClass = "Stream/Input/Unknown"; },
         true,
         true,
         {microphoneUse, cameraUse}},
        {"camera linked to a sink, not a stream",
         [](PipeWireGraph &g) { g.nodes[Viewer].mediaClass = "Video/Sink"; },
         true,
         false,
         {microphoneUse}},
        {"camera linked to an output stream",
         [](PipeWireGraph &g) { g.nodes[Viewer].mediaClass = "Stream/Output/Video"; },
         true,
         false,
         {microphoneUse}},
        {"recording stream not running",
         [](PipeWireGraph &g) { g.nodes[Recorder].running = false; },
         false,
         true,
         {cameraUse}},
        {"a virtual source",
         [](PipeWireGraph &g) { g.nodes[Microphone].mediaClass = "Audio/Source/Virtual"; },
         true,
         true,
         {microphoneUse, cameraUse}},
        {"a duplex device",
         [](PipeWireGraph &g) { g.nodes[Microphone].mediaClass = "Audio/Duplex"; },
         true,
         true,
         {microphoneUse, cameraUse}},
        {"not quite a source",
         [](PipeWireGraph &g) { g.nodes[Microphone].mediaClass = "Audio/SourceX"; },
         false,
         true,
         {cameraUse}},
        {"the recording takes a monitor port",
         [](PipeWireGraph &g) { g.links[MicrophoneLink].outputPort = MonitorPort; },
         false,
         true,
         {cameraUse}},
        {"the recording takes what a sink plays",
         [](PipeWireGraph &g) {
             // Speaker is an Audio/Sink read through a monitor port, so the microphone flag drops
             // even though the link is active and the recorder runs.
             g.links[MicrophoneLink] = {Speaker, MonitorPort, Recorder, true};
         },
         false,
         true,
         {cameraUse}},
        {"a link to a node that is gone",
         [](PipeWireGraph &g) { g.nodes.erase(Viewer); },
         true,
         false,
         {microphoneUse}},
        {"the client gave no believable pid",
         [](PipeWireGraph &g) { g.clients[Program].pid = std::nullopt; },
         true,
         true,
         {{PipeWireSensor::Microphone, std::nullopt, {}}, {PipeWireSensor::Camera, std::nullopt, {}}}},
        {"the stream names a client that is gone",
         [](PipeWireGraph &g) { g.clients.clear(); },
         true,
         true,
         {{PipeWireSensor::Microphone, std::nullopt, {}}, {PipeWireSensor::Camera, std::nullopt, {}}}},
        {"the stream names no client",
         [](PipeWireGraph &g) { g.nodes[Viewer].clientId = std::nullopt; },
         true,
         true,
         {{PipeWireSensor::Microphone, ProgramPid, {}}, {PipeWireSensor::Camera, std::nullopt, {}}}},
        {"two streams of one program count once",
         [](PipeWireGraph &g) {
             // A second video stream of the same client, linked to the camera, still yields a
             // single camera use: uses with the same sensor and client appear once.
             g.nodes[40] = {"Stream/Input/Video", Program, true};
             g.links[41] = {Camera, 0, 40, true};
         },
         true,
         true,
         {microphoneUse, cameraUse}},
        {"a portal's connection keeps the app it names",
         [](PipeWireGraph &g) { g.clients[Program].portalAppId = "org.example.Call"; },
         true,
         true,
         {{PipeWireSensor::Microphone, ProgramPid, "org.example.Call"},
          {PipeWireSensor::Camera, ProgramPid, "org.example.Call"}}},
        {"removed links", [](PipeWireGraph &g) { g.remove(CameraLink), g.remove(MicrophoneLink); }, false, false, {}},
    };
    // Each case starts from a fresh graph so no change carries over to the next case.
    for (const Case &c : cases) {
        PipeWireGraph graph = capturingGraph();
        c.change(graph);
        const PipeWireSensorState state = graph.sensorState();
        EXPECT_EQ(state.microphoneRunning, c.microphone) << c.name;
        EXPECT_EQ(state.cameraRunning, c.camera) << c.name;
        // QList equality depends on order, and every expected list puts the microphone use before
        // the camera use.
        EXPECT_EQ(state.uses, c.uses) << c.name;
    }
}

} // namespace
