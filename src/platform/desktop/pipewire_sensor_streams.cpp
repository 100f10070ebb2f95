// SPDX-License-Identifier: MIT
#include "platform/desktop/pipewire_sensor_streams.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <memory>

#include <unistd.h>

#include <pipewire/pipewire.h>
#include <spa/utils/string.h>

#include <QFileInfo>

#include "platform/desktop/pipewire_presence.h"
#include "platform/log.h"

namespace {

// Set on a connection that a desktop portal opened for an app.
constexpr char PortalAppIdKey[] = "pipewire.access.portal.app_id";

// A missing dictionary reads like a missing key, so callers handle both the same way.
const char *lookup(const spa_dict *properties, const char *key)
{
    return properties ? spa_dict_lookup(properties, key) : nullptr;
}

// An object's event table that follows only its info events.
template<typename Events, typename Info>
Events infoEvents(uint32_t version, Info info)
{
    // The table is zeroed first, so every event but info stays null and is not called.
    Events events{};
    events.version = version;
    events.info = info;
    return events;
}

} // namespace

// Lives on PipeWire's own thread: every member is touched only there (or,
// before the thread starts and after it stops, by the owner); results go to
// the owner as copies.
struct PipeWireSensorStreams::Loop
{
    // A registry object we follow through its info events.
    struct Bound
    {
        // This is the back pointer the static info callbacks use to reach the graph, since
        // PipeWire hands them only this Bound.
        Loop *loop = nullptr;
        quint32 id = 0;
        pw_proxy *proxy = nullptr;
        // The hook is removed before the proxy is destroyed, in both unbind and dropCore.
        spa_hook listener{};
    };

    PipeWireSensorStreams *owner = nullptr;
    // Where the server listens; empty when the environment does not say.
    QString socketPath;
    // The thread is made once in the constructor and freed last; core, registry and bound proxies
    // are remade on each reconnect.
    pw_thread_loop *thread = nullptr;
    bool started = false;
    pw_context *context = nullptr;
    // The timer source on the loop drives every connection attempt, the first one included.
    spa_source *retry = nullptr;
    // This is the backoff delay for the next attempt. It doubles on each failure up to LastRetryMs
    // and goes back to FirstRetryMs on a core's first info.
    int retryMs = FirstRetryMs;
    pw_core *core = nullptr;
    spa_hook coreListener{};
    pw_registry *registry = nullptr;
    spa_hook registryListener{};
    // Owns the proxies bound from the registry, keyed by global id, so a removed global's proxy
    // can be found and released.
    std::map<quint32, std::unique_ptr<Bound>> bound;
    PipeWireGraph graph;
    PipeWireSensorState published;
    // Empty until the first report, so that report goes out whatever its value, unless quiet.
    std::optional<bool> toldConnected;
    // Set by the current core's first info, which counts as the server answering; dropCore clears
    // it.
    bool answered = false;
    // Set while the owner goes away: nothing more is sent to it.
    bool quiet = false;

    static const pw_core_events CoreEvents;
    static const pw_registry_events RegistryEvents;
    static const pw_node_events NodeEvents;
    static const pw_link_events LinkEvents;
    static const pw_client_events ClientEvents;

    pw_loop *loop() const { return pw_thread_loop_get_loop(thread); }

    // Runs onRetry after ms milliseconds (at once for 0).
    void arm(int ms)
    {
        // Milliseconds are split into seconds and nanoseconds: 2500 gives 2 s and 500000000 ns.
        timespec value{ms / 1000, (ms % 1000) * 1'000'000L};
        if (ms == 0)
            value.tv_nsec = 1; // an all-zero time disarms the timer
        // The value is relative to now, and with no interval the timer fires once.
        pw_loop_update_timer(loop(), retry, &value, nullptr, false);
    }

    void publish()
    {
        if (quiet)
            return;
        PipeWireSensorState state = graph.sensorState();
        // Many events change nothing visible, such as a client no stream uses; the comparison
        // keeps them from reaching the owner.
        if (state == published)
            return;
        published = state;
        PipeWireSensorStreams *target = owner;
        // The state is copied into the lambda, and the queued call runs it on the owner's thread,
        // not on PipeWire's.
        QMetaObject::invokeMethod(
            owner, [target, state]() { target->apply(state); }, Qt::QueuedConnection);
    }

    void tellConnection(bool connected)
    {
        if (quiet || toldConnected == connected)
            return;
        toldConnected = connected;
        PipeWireSensorStreams *target = owner;
        QMetaObject::invokeMethod(
            owner, [target, connected]() { target->applyConnection(connected); }, Qt::QueuedConnection);
    }

    void bind(quint32 id, const char *type, uint32_t version, const void *events)
    {
        // A failed bind leaves the object in the graph with only its registry properties, so a
        // node stays not running.
        auto *proxy = static_cast<pw_proxy *>(pw_registry_bind(registry, id, type, version, 0));
        if (!proxy)
            return;
        auto object = std::make_unique<Bound>();
        object->loop = this;
        object->id = id;
        object->proxy = proxy;
        // The Bound is the callback data. It keeps its address while the map holds it, because
        // only the unique_ptr moves.
        pw_proxy_add_object_listener(proxy, &object->listener, events, object.get());
        bound[id] = std::move(object);
    }

    void unbind(quint32 id)
    {
        const auto it = bound.find(id);
        if (it == bound.end())
            return;
        spa_hook_remove(&it->second->listener);
        pw_proxy_destroy(it->second->proxy);
        bound.erase(it);
    }

    // A socket without a daemon behind it belongs to the session's systemd,
    // which would start a server for us.
    bool serverRuns() const
    {
        // With no socket path a connection is tried anyway. Otherwise the file must exist and a
        // process of this user other than systemd must hold it.
        return socketPath.isEmpty()
            || (QFileInfo::exists(socketPath) && serverListens(QStringLiteral("/proc"), ::geteuid(), socketPath));
    }

    void connectToServer()
    {
        // When no server runs, no connection is made at all, so nothing is asked to start one.
        core = serverRuns() ? pw_context_connect(context, nullptr, 0) : nullptr;
        if (!core) {
            tellConnection(false);
            // The waits grow as FirstRetryMs, then twice that, then four times, and so on until
            // they reach LastRetryMs.
            arm(retryMs);
            retryMs = std::min(retryMs * 2, LastRetryMs);
            return;
        }
        pw_core_add_listener(core, &coreListener, &CoreEvents, this);
        registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
        // Without a registry the core still reports the connection through its info, but no
        // objects are seen.
        if (registry)
            pw_registry_add_listener(registry, &registryListener, &RegistryEvents, this);
    }

    void dropCore()
    {
        // Before the first connection, or after a failed attempt, there is nothing to release.
        if (!core)
            return;
        for (auto &[id, object] : bound) {
            spa_hook_remove(&object->listener);
            pw_proxy_destroy(object->proxy);
        }
        bound.clear();
        if (registry) {
            spa_hook_remove(&registryListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy *>(registry));
            registry = nullptr;
        }
        spa_hook_remove(&coreListener);
        pw_core_disconnect(core);
        core = nullptr;
        // Clearing answered lets the next core's info report the connection again and reset the
        // backoff.
        answered = false;
        // The old server's objects mean nothing to a new one, so the graph starts empty and the
        // owner is sent a state with no uses.
        graph = {};
        publish();
    }

    static void onRetry(void *data, uint64_t)
    {
        // This runs on PipeWire's thread for every attempt, arm(0)'s first one included: it drops
        // whatever core is left and then connects again.
        auto *self = static_cast<Loop *>(data);
        self->dropCore();
        self->connectToServer();
    }

    static void onCoreInfo(void *data, const pw_core_info *)
    {
        auto *self = static_cast<Loop *>(data);
        // Only a core's first info counts; later ones change nothing here.
        if (self->answered)
            return;
        self->answered = true;
        self->retryMs = FirstRetryMs;
        self->tellConnection(true);
    }

    static void onCoreError(void *data, uint32_t id, int, int res, const char *)
    {
        // The server went away, and its streams with it. Leave the core
        // outside its own callback, and not at once, so a server that keeps
        // failing is not kept busy.
        if (id == PW_ID_CORE && res == -EPIPE) {
            // The core is dropped later by onRetry when the timer fires, after the owner has been
            // sent an empty state and the loss of the connection.
            auto *self = static_cast<Loop *>(data);
            self->graph = {};
            self->publish();
            self->tellConnection(false);
            self->arm(self->retryMs);
            self->retryMs = std::min(self->retryMs * 2, LastRetryMs);
        }
    }

    static void onGlobal(void *data, uint32_t id, uint32_t, const char *type, uint32_t, const spa_dict *properties)
    {
        auto *self = static_cast<Loop *>(data);
        if (spa_streq(type, PW_TYPE_INTERFACE_Port)) {
            // Monitor ports are only remembered, never bound; their ids let sensorState tell a
            // monitor link from a capture link.
            if (spa_streq(lookup(properties, PW_KEY_PORT_MONITOR), "true"))
                self->graph.monitorPorts.insert(id);
        } else if (spa_streq(type, PW_TYPE_INTERFACE_Node)) {
            // The registry properties give a first media class and client id, and running stays
            // false until the node's info says otherwise.
            self->graph.nodes[id] =
                PipeWireGraph::Node{QByteArray(lookup(properties, PW_KEY_MEDIA_CLASS)),
                                    PipeWireGraph::objectId(lookup(properties, PW_KEY_CLIENT_ID)), false};
            self->bind(id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &NodeEvents);
        } else if (spa_streq(type, PW_TYPE_INTERFACE_Link)) {
            // A link's ends are unknown until its info comes. The default Link is inactive, so it
            // counts for nothing meanwhile.
            self->graph.links[id] = PipeWireGraph::Link{};
            self->bind(id, PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &LinkEvents);
        } else if (spa_streq(type, PW_TYPE_INTERFACE_Client)) {
            // The portal app id is taken only from the client's info events, so it starts empty
            // here.
            self->graph.clients[id] =
                PipeWireGraph::Client{PipeWireGraph::securityPid(lookup(properties, PW_KEY_SEC_PID)), {}};
            self->bind(id, PW_TYPE_INTERFACE_Client, PW_VERSION_CLIENT, &ClientEvents);
        } else {
            return;
        }
        self->publish();
    }

    static void onGlobalRemove(void *data, uint32_t id)
    {
        auto *self = static_cast<Loop *>(data);
        // The proxy and its listener go before the graph entry; publish then sends the state
        // without the object.
        self->unbind(id);
        self->graph.remove(id);
        self->publish();
    }

    static void onNodeInfo(void *data, const pw_node_info *info)
    {
        auto *object = static_cast<Bound *>(data);
        const auto node = object->loop->graph.nodes.find(object->id);
        if (!info || node == object->loop->graph.nodes.end())
            return;
        // Any state other than running, such as idle or suspended, makes the node stop counting.
        node->second.running = info->state == PW_NODE_STATE_RUNNING;
        // A stream learns its media class once its format is known.
        if (const char *mediaClass = lookup(info->props, PW_KEY_MEDIA_CLASS))
            node->second.mediaClass = QByteArray(mediaClass);
        object->loop->publish();
    }

    static void onLinkInfo(void *data, const pw_link_info *info)
    {
        auto *object = static_cast<Bound *>(data);
        const auto link = object->loop->graph.links.find(object->id);
        if (!info || link == object->loop->graph.links.end())
            return;
        // Each info replaces the whole link, so a change of port, node or state is taken as it
        // comes.
        link->second = PipeWireGraph::Link{info->output_node_id, info->output_port_id, info->input_node_id,
                                           info->state == PW_LINK_STATE_ACTIVE};
        object->loop->publish();
    }

    static void onClientInfo(void *data, const pw_client_info *info)
    {
        auto *object = static_cast<Bound *>(data);
        const auto client = object->loop->graph.clients.find(object->id);
        if (!info || client == object->loop->graph.clients.end())
            return;
        // The server refuses a client's own changes to these keys once set:
        // the pid comes from the socket's peer credentials, the app id from
        // the portal that opened the connection.
        if (const char *pid = lookup(info->props, PW_KEY_SEC_PID))
            client->second.pid = PipeWireGraph::securityPid(pid);
        // The app id is rewritten on every info, so a key that has disappeared leaves the client
        // with an empty one.
        client->second.portalAppId = QByteArray(lookup(info->props, PortalAppIdKey));
        object->loop->publish();
    }
};

// Events left out stay empty; the headers' tables have more than we follow.
const pw_core_events PipeWireSensorStreams::Loop::CoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.info = onCoreInfo;
    events.error = onCoreError;
    return events;
}();
const pw_registry_events PipeWireSensorStreams::Loop::RegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = onGlobal;
    events.global_remove = onGlobalRemove;
    return events;
}();
const pw_node_events PipeWireSensorStreams::Loop::NodeEvents =
    infoEvents<pw_node_events>(PW_VERSION_NODE_EVENTS, onNodeInfo);
const pw_link_events PipeWireSensorStreams::Loop::LinkEvents =
    infoEvents<pw_link_events>(PW_VERSION_LINK_EVENTS, onLinkInfo);
const pw_client_events PipeWireSensorStreams::Loop::ClientEvents =
    infoEvents<pw_client_events>(PW_VERSION_CLIENT_EVENTS, onClientInfo);

PipeWireSensorStreams::PipeWireSensorStreams(QObject *parent)
    : QObject(parent)
    , m_loop(new Loop)
    , m_socketPath(
          pipeWireSocketPath(qgetenv("PIPEWIRE_REMOTE"), qgetenv("PIPEWIRE_RUNTIME_DIR"), qgetenv("XDG_RUNTIME_DIR")))
{
    m_loop->owner = this;
    m_loop->socketPath = m_socketPath;
    // pw_init comes before every other PipeWire call, and no command line arguments are passed to
    // it.
    pw_init(nullptr, nullptr);
    m_loop->thread = pw_thread_loop_new("kivimo-pipewire", nullptr);
    if (m_loop->thread) {
        // The context is created only when the thread loop exists, and it is configured from
        // client.conf.
        m_loop->context =
            pw_context_new(m_loop->loop(), pw_properties_new(PW_KEY_CONFIG_NAME, "client.conf", nullptr), 0);
    }
    if (m_loop->context)
        m_loop->retry = pw_loop_add_timer(m_loop->loop(), Loop::onRetry, m_loop);
    // If any step failed, the owner learns at once that PipeWire is unreachable and no thread
    // runs; the destructor still frees whatever was made.
    if (!m_loop->retry || pw_thread_loop_start(m_loop->thread) < 0) {
        applyConnection(false);
        return;
    }
    m_loop->started = true;
    // The first connection is made on PipeWire's thread too.
    pw_thread_loop_lock(m_loop->thread);
    m_loop->arm(0);
    pw_thread_loop_unlock(m_loop->thread);
}

PipeWireSensorStreams::~PipeWireSensorStreams()
{
    // Stopping joins PipeWire's thread, so no callback runs after this.
    if (m_loop->started)
        pw_thread_loop_stop(m_loop->thread);
    // quiet keeps dropCore's publish from queuing a call to this object while it is being
    // destroyed.
    m_loop->quiet = true;
    m_loop->dropCore();
    // The timer and the context are freed after the core and before the thread loop whose loop
    // they use.
    if (m_loop->retry)
        pw_loop_destroy_source(m_loop->loop(), m_loop->retry);
    if (m_loop->context)
        pw_context_destroy(m_loop->context);
    if (m_loop->thread)
        pw_thread_loop_destroy(m_loop->thread);
    delete m_loop;
}

void PipeWireSensorStreams::apply(PipeWireSensorState state)
{
    // Equal states are dropped here as well as on the loop, so changed fires only when the state
    // differs.
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit changed();
}

void PipeWireSensorStreams::applyConnection(bool connected)
{
    if (connected) {
        // A reconnect re-arms the log line, so each new loss logs once.
        m_toldAbsent = false;
    } else if (!m_toldAbsent) {
        qCInfo(lcMonitor, "PipeWire unreachable: camera and microphone streams through it unknown until it is back");
        m_toldAbsent = true;
    }
    // connectedChanged fires only when the value differs from the one already held.
    if (connected != m_connected) {
        m_connected = connected;
        emit connectedChanged(connected);
    }
}
