// SPDX-License-Identifier: MIT
#include "desktop_session.h"

#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>

namespace {

// Runs argv as a child whose standard output and error go to outFd (-1:
// inherited).
pid_t spawn(const QList<QByteArray> &arguments, int outFd)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    if (outFd >= 0) {
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(outFd, STDERR_FILENO);
    }
    // Ends with the test program, even one that dies.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

void end(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

QString DesktopSession::name() const
{
    return m_kind == Kind::x11    ? QStringLiteral("x11")
        : m_kind == Kind::wayland ? QStringLiteral("wayland")
                                  : QStringLiteral("xwayland");
}

DesktopSession::DesktopSession(const QSize &screen, Kind kind)
    : m_screen(screen)
    , m_kind(kind)
{
    // Drawn by the CPU, the same on every machine.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    qputenv("QT_QUICK_BACKEND", "software");
    if (kind == Kind::wayland) {
        // A Wayland-only client: no X server anywhere.
        qunsetenv("DISPLAY");
        startWeston("headless-backend.so", QByteArray::number(::getpid()));
        // weston's headless output has no seat, and Qt 6.4's text-input
        // context dereferences the seat it assumes (QQuickText's first
        // layout crashes); no input method is wanted here anyway.
        qputenv("QT_IM_MODULE", "none");
        // The scenes draw in software into shared memory, so the client needs
        // no EGL. Left to itself it loads the graphics driver (Mesa's EGL, its
        // DRI driver and their own libraries) and unloads it at the end, and
        // what the driver keeps until then is reported as leaked from an
        // unknown module on some machines. An integration that does not exist
        // leaves Qt on shared memory with the driver never loaded.
        qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
        return;
    }
    const bool wayland = kind != Kind::x11;
    int pipe[2];
    if (::pipe(pipe) != 0) {
        m_error = QStringLiteral("no pipe");
        return;
    }
    const QByteArray geometry = QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height());
    // A frame around weston's output inside the X server.
    const QByteArray xGeometry =
        wayland ? QByteArray::number(screen.width() + 64) + 'x' + QByteArray::number(screen.height() + 64) : geometry;
    const pid_t xServer = ::fork();
    if (xServer == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const QByteArray fd = QByteArray::number(pipe[1]);
        const QByteArray size = xGeometry + "x24";
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", size.constData(), "-nolisten", "tcp",
                 nullptr);
        ::_exit(127);
    }
    m_xServer = xServer;
    ::close(pipe[1]);
    QByteArray number;
    char c = 0;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(pipe[0]);
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb did not start");
        return;
    }
    qputenv("DISPLAY", ":" + number);
    if (!wayland) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return;
    }
    // weston's X11 backend gives XWayland's clients a seat.
    startWeston("x11-backend.so", number);
}

void DesktopSession::startWeston(const QByteArray &backend, const QByteArray &tag)
{
    char runtime[] = "/tmp/kivimo-weston-XXXXXX";
    if (!::mkdtemp(runtime)) {
        m_error = QStringLiteral("no runtime folder");
        return;
    }
    m_runtimeDir = runtime;
    ::chmod(runtime, 0700);
    qputenv("XDG_RUNTIME_DIR", m_runtimeDir);
    const QByteArray socket = "kivimo-test-" + tag;
    QList<QByteArray> arguments{"weston",
                                "--backend=" + backend,
                                "--socket=" + socket,
                                "--width=" + QByteArray::number(m_screen.width()),
                                "--height=" + QByteArray::number(m_screen.height()),
                                "--idle-time=0",
                                "--no-config",
                                "--use-pixman"};
    if (m_kind == Kind::xwayland)
        arguments << "--xwayland";
    const QByteArray log = m_runtimeDir + "/weston.log";
    const int logFd = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    m_compositor = spawn(arguments, logFd);
    ::close(logFd);
    const QString path = QString::fromUtf8(m_runtimeDir + '/' + socket);
    for (int i = 0; i < 200 && !QFileInfo::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!QFileInfo::exists(path)) {
        m_error = QStringLiteral("weston did not start");
        return;
    }
    if (m_kind == Kind::xwayland) {
        // weston listens for X clients on the first free display, says
        // which, and starts XWayland on the first connection.
        const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
        QRegularExpressionMatch found;
        for (int i = 0; i < 200 && !found.hasMatch(); ++i) {
            QFile file(QString::fromUtf8(log));
            if (file.open(QIODevice::ReadOnly))
                found = listening.match(QString::fromUtf8(file.readAll()));
            if (!found.hasMatch())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!found.hasMatch()) {
            m_error = QStringLiteral("weston offers no XWayland");
            return;
        }
        qputenv("DISPLAY", found.captured(1).toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        return;
    }
    qputenv("WAYLAND_DISPLAY", socket);
    qputenv("QT_QPA_PLATFORM", "wayland");
}

DesktopSession::~DesktopSession()
{
    end(m_compositor);
    end(m_xServer);
    if (!m_runtimeDir.isEmpty())
        QDir(QString::fromUtf8(m_runtimeDir)).removeRecursively();
}
