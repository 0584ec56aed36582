#pragma once

// A private X server (Xvfb) for the benchmarks that measure the window as a desktop draws it: OpenGL
// through Mesa rather than the software renderer of the offscreen platform, which draws no effect.
// Started before the application object; sets DISPLAY and QT_QPA_PLATFORM=xcb for this process and
// every program it starts. Without Xvfb nothing changes and reason() says why.

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

class OrloBenchDisplay {
public:
    OrloBenchDisplay() {
        int fds[2];
        if (pipe(fds) != 0) {
            m_reason = QStringLiteral("no pipe for Xvfb");
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const QByteArray fd = QByteArray::number(fds[1]);
            // Quiet: the server's start-up chatter is not the benchmark's output.
            if (FILE *null = std::fopen("/dev/null", "w")) {
                dup2(fileno(null), STDERR_FILENO);
            }
            execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            m_reason = QStringLiteral("cannot start Xvfb");
            return;
        }
        QByteArray number;
        pollfd p{fds[0], POLLIN, 0};
        // A loaded machine can take several seconds to bring the server up.
        while (!number.endsWith('\n') && poll(&p, 1, 30000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1) {
                break;
            }
            number.append(c);
        }
        close(fds[0]);
        if (!number.endsWith('\n')) {
            stop();
            m_reason = QStringLiteral("Xvfb did not start (is it installed?)");
            return;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        setenv("DISPLAY", m_display.toLocal8Bit().constData(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
    }
    ~OrloBenchDisplay() { stop(); }
    OrloBenchDisplay(const OrloBenchDisplay &) = delete;
    OrloBenchDisplay &operator=(const OrloBenchDisplay &) = delete;

    bool ok() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }
    QString reason() const { return m_reason; }

private:
    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    pid_t m_pid = -1;
    QString m_display;
    QString m_reason;
};
