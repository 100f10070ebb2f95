// SPDX-License-Identifier: MIT
#include "platform/desktop/pulse_recording_streams.h"

#include <map>
#include <set>

#include <pulse/pulseaudio.h>

#include "platform/posix/process_files.h"
#include "platform/log.h"

namespace {

std::optional<pid_t> pidProperty(const pa_proplist *properties, const char *key)
{
    // Null properties or a missing key both mean no pid.
    const char *text = properties ? pa_proplist_gets(properties, key) : nullptr;
    if (!text)
        return std::nullopt;
    return parsePid(QByteArray(text));
}

// "{machine-id}unix:/run/user/1000/pulse/native" and the like: only a local
// socket's path can be matched against a program's connections.
QString socketPathOf(const char *server)
{
    // "{abc}unix:/run/user/1000/pulse/native" gives "/run/user/1000/pulse/native"; an unclosed
    // brace, a TCP address or a null server give an empty path.
    QString text = QString::fromUtf8(server ? server : "");
    if (text.startsWith(QLatin1Char('{'))) {
        const qsizetype close = text.indexOf(QLatin1Char('}'));
        text = close < 0 ? QString() : text.mid(close + 1);
    }
    if (text.startsWith(QStringLiteral("unix:")))
        text = text.mid(5);
    return text.startsWith(QLatin1Char('/')) ? text : QString();
}

} // namespace

// Lives on the sound server's own thread: every member is touched only there
// (inside the threaded main loop's lock); results go to the owner as copies.
struct PulseRecordingStreams::Loop
{
    struct Stream
    {
        // The index of the source it records from, checked against monitorSources when publishing.
        quint32 source = PA_INVALID_INDEX;
        bool corked = false;
        std::optional<pid_t> claimedPid;
        std::optional<pid_t> serverPid;
    };

    PulseRecordingStreams *owner = nullptr;
    pa_threaded_mainloop *mainloop = nullptr;
    pa_context *context = nullptr;
    // Keyed by source-output index; a std::map lists them in index order, so the owner's
    // element-by-element comparison sees an unchanged set as equal.
    std::map<quint32, Stream> streams;
    // Indices of sources that monitor a sink, whose streams capture playback rather than a device.
    std::set<quint32> monitorSources;

    // Runs after every change, filtering out corked and monitor streams and sending the copy to
    // the owner's thread, which emits only when the list differs.
    void publish()
    {
        QList<RecordingStream> recordings;
        for (const auto &[index, stream] : streams) {
            if (stream.corked || monitorSources.count(stream.source))
                continue;
            recordings.append(RecordingStream{index, stream.claimedPid, stream.serverPid});
        }
        PulseRecordingStreams *target = owner;
        // With owner as the context, a queued call is dropped if the owner is already destroyed.
        QMetaObject::invokeMethod(
            owner, [target, recordings]() { target->apply(recordings); }, Qt::QueuedConnection);
    }

    void tellConnection(bool connected, const QString &socketPath)
    {
        PulseRecordingStreams *target = owner;
        QMetaObject::invokeMethod(
            owner, [target, connected, socketPath]() { target->applyConnection(connected, socketPath); },
            Qt::QueuedConnection);
    }

    static void onSource(pa_context *, const pa_source_info *info, int eol, void *data)
    {
        // Each info reply ends with a call carrying eol set and no info; that terminator holds
        // nothing to record.
        if (eol != 0 || !info)
            return;
        auto *loop = static_cast<Loop *>(data);
        if (info->monitor_of_sink != PA_INVALID_INDEX)
            loop->monitorSources.insert(info->index);
        else
            loop->monitorSources.erase(info->index);
        loop->publish();
    }

    static void onSourceOutput(pa_context *, const pa_source_output_info *info, int eol, void *data)
    {
        if (eol != 0 || !info)
            return;
        auto *loop = static_cast<Loop *>(data);
        // Overwrites any earlier record of this index, so a cork change or a move to another
        // source replaces the old values.
        loop->streams[info->index] =
            Stream{info->source, info->corked != 0, pidProperty(info->proplist, PA_PROP_APPLICATION_PROCESS_ID),
                   pidProperty(info->proplist, "pipewire.sec.pid")};
        loop->publish();
    }

    static void onEvent(pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *data)
    {
        auto *loop = static_cast<Loop *>(data);
        // Only source and source-output facilities were subscribed; a new or changed item is
        // fetched again by index, and its info callback updates and publishes.
        const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
            if (removed) {
                loop->monitorSources.erase(index);
                loop->publish();
            } else if (pa_operation *op = pa_context_get_source_info_by_index(context, index, onSource, loop)) {
                // The operation reference is released at once; its callback still runs when the
                // answer comes.
                pa_operation_unref(op);
            }
        } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT) {
            if (removed) {
                loop->streams.erase(index);
                loop->publish();
            } else if (pa_operation *op = pa_context_get_source_output_info(context, index, onSourceOutput, loop)) {
                pa_operation_unref(op);
            }
        }
    }

    static void onState(pa_context *context, void *data)
    {
        auto *loop = static_cast<Loop *>(data);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            pa_context_set_subscribe_callback(context, onEvent, loop);
            const auto mask =
                static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT);
            // The server answers in order: sources are known before the
            // streams that record from them.
            for (pa_operation *op : {pa_context_subscribe(context, mask, nullptr, nullptr),
                                     pa_context_get_source_info_list(context, onSource, loop),
                                     pa_context_get_source_output_info_list(context, onSourceOutput, loop)}) {
                if (op)
                    pa_operation_unref(op);
            }
            // Told only when ready, so the owner's socket path stays empty until the server has
            // answered.
            loop->tellConnection(true, socketPathOf(pa_context_get_server(context)));
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // On failure or termination the lists are emptied and published, so no stream of a
            // lost server remains, and the owner is told to schedule a reconnect.
            loop->streams.clear();
            loop->monitorSources.clear();
            loop->publish();
            loop->tellConnection(false, {});
            break;
        default:
            break;
        }
    }

    void dropContext()
    {
        if (!context)
            return;
        // Callbacks are removed before disconnecting so the disconnect's own state change does not
        // reach onState, which would publish an empty list and start a reconnect.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
};

PulseRecordingStreams::PulseRecordingStreams(QObject *parent)
    : QObject(parent)
{
    // Single shot: each failure reported to applyConnection starts it again, so attempts continue
    // one interval after the latest failure until one succeeds.
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(ReconnectIntervalMs);
    connect(&m_reconnect, &QTimer::timeout, this, &PulseRecordingStreams::connectToServer);

    m_loop = new Loop;
    m_loop->owner = this;
    m_loop->mainloop = pa_threaded_mainloop_new();
    // Without a running main loop nothing is ever connected; connectToServer returns at once and
    // no reconnect is scheduled.
    if (!m_loop->mainloop || pa_threaded_mainloop_start(m_loop->mainloop) < 0) {
        qCInfo(lcMonitor, "Sound server unreachable: no main loop");
        return;
    }
    connectToServer();
}

PulseRecordingStreams::~PulseRecordingStreams()
{
    if (m_loop->mainloop) {
        // Stopping joins the server's thread, so no callback runs after this.
        pa_threaded_mainloop_stop(m_loop->mainloop);
        // Runs after the thread has been joined, so the context is dropped without the lock.
        m_loop->dropContext();
        pa_threaded_mainloop_free(m_loop->mainloop);
    }
    delete m_loop;
}

void PulseRecordingStreams::connectToServer()
{
    if (!m_loop->mainloop)
        return;
    // The lock keeps the loop thread's callbacks off the context while it is replaced.
    pa_threaded_mainloop_lock(m_loop->mainloop);
    m_loop->dropContext();
    m_loop->context = pa_context_new(pa_threaded_mainloop_get_api(m_loop->mainloop), "Kivimo");
    bool started = false;
    if (m_loop->context) {
        pa_context_set_state_callback(m_loop->context, Loop::onState, m_loop);
        // Never start a sound server just to watch it.
        started = pa_context_connect(m_loop->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }
    pa_threaded_mainloop_unlock(m_loop->mainloop);
    // A context that could not be made or start connecting never reaches onState, so the failure
    // is reported here, which also starts the reconnect timer.
    if (!started)
        applyConnection(false, {});
}

void PulseRecordingStreams::apply(QList<RecordingStream> recordings)
{
    // Streams compare by index and both pids; a stream whose source changed but whose pids did not
    // counts as unchanged.
    const bool same = recordings.size() == m_recordings.size()
        && std::equal(recordings.cbegin(), recordings.cend(), m_recordings.cbegin(),
                      [](const RecordingStream &a, const RecordingStream &b) {
                          return a.index == b.index && a.claimedPid == b.claimedPid && a.serverPid == b.serverPid;
                      });
    if (same)
        return;
    m_recordings = std::move(recordings);
    emit changed();
}

void PulseRecordingStreams::applyConnection(bool connected, const QString &socketPath)
{
    // Replaced on every report, so it is empty while disconnected.
    m_socketPath = socketPath;
    if (connected) {
        m_toldUnreachable = false;
    } else {
        // Logged once per outage; a successful connection clears the flag so the next outage is
        // logged again.
        if (!m_toldUnreachable)
            qCInfo(lcMonitor, "Sound server unreachable: recording streams unknown until it is back");
        m_toldUnreachable = true;
        m_reconnect.start();
    }
    if (connected != m_connected) {
        m_connected = connected;
        emit connectedChanged(connected);
    }
}
