#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A named pipe fed slowly from a thread of its own: a file that takes as long to read as a large one on
// a USB stick or a network folder, without writing anything large. Its size is unknown to the reader.
//
//   SlowPipe pipe(dir.filePath("big.wav"));  // made at once; isValid() says whether it could be
//   pipe.feed(8 << 20);                      // 8 MiB in 16 KiB blocks, 5 ms apart, then closed
//   ... pipe.fed, pipe.finished ...          // how far it is; a reader gone ends it too
struct SlowPipe {
    static constexpr qint64 kBlock = 16 * 1024;

    QString path;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::atomic<qint64> fed{0};
    std::thread feeder;

    explicit SlowPipe(const QString &p) : path(p) {
        // A reader that goes away makes the feeder's write fail rather than end the test.
        std::signal(SIGPIPE, SIG_IGN);
        m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    }
    SlowPipe(const SlowPipe &) = delete;
    SlowPipe &operator=(const SlowPipe &) = delete;
    bool isValid() const { return m_made; }

    // Feeds `limit` bytes (or until stopped, or until the reader is gone), then closes the pipe.
    void feed(qint64 limit) {
        feeder = std::thread([this, limit] {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY); // waits for a reader
            if (fd >= 0) {
                const QByteArray block(kBlock, 'p');
                while (!stop.load() && fed.load() < limit) {
                    if (::write(fd, block.constData(), size_t(block.size())) != block.size()) {
                        break;
                    }
                    fed += block.size();
                    ::usleep(5000);
                }
                ::close(fd);
            }
            finished = true;
        });
    }
    ~SlowPipe() {
        stop = true;
        if (feeder.joinable()) {
            // A feeder still waiting for its reader is let go by one that opens and closes at once.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
            feeder.join();
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

private:
    bool m_made = false;
};
