#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QTimer;

// One file copied on a worker thread, whole or not at all: the copy is written under a new name beside
// its destination and renamed into place only once complete, so a cancel or a failure leaves nothing
// behind. A file on a USB stick or a network folder can take minutes; the window keeps drawing.
class OrloFileCopyTask : public QObject {
    Q_OBJECT
public:
    enum class Target {
        // The destination is replaced by the whole copy (a file the user agreed to replace).
        Replace,
        // A new file at the destination's name, else "name (1).ext", "name (2).ext", ...: never one
        // that is there already.
        NewName,
    };
    enum class Outcome { Copied, Failed, Cancelled };
    Q_ENUM(Outcome)

    OrloFileCopyTask(QString source, QString destination, Target target, QObject *parent = nullptr);
    // A copy still running is cancelled; its worker ends on its own and removes what it wrote.
    ~OrloFileCopyTask() override;

    void start();
    void cancel();
    bool isRunning() const { return m_running; }
    QString source() const { return m_source; }
    // How far the copy is, 0 to 1; -1 while the size is unknown (a pipe).
    double progress() const;
    // Where the copy landed, once finished with Copied.
    QString copiedTo() const { return m_copiedTo; }

    // The copy itself, on the calling thread. `cancelled` is looked at between blocks; `done` counts
    // the bytes written so far when given.
    static Outcome copyNow(const QString &source, const QString &destination, Target target,
                           const std::atomic<bool> &cancelled, std::atomic<qint64> *done = nullptr,
                           QString *copiedTo = nullptr);
    // The name a NewName copy takes on its attempt n: "name.ext", "name (1).ext", ...
    static QString numberedName(const QString &fileName, int n);
    // Workers still running, in the whole process (for tests: none once every copy has ended).
    static int runningWorkers();

Q_SIGNALS:
    void progressChanged();
    void finished(OrloFileCopyTask::Outcome outcome);

private:
    struct Shared;
    void workerEnded();

    QString m_source;
    QString m_destination;
    Target m_target;
    std::shared_ptr<Shared> m_shared;
    QTimer *m_poll = nullptr;
    bool m_running = false;
    qint64 m_lastDone = -1;
    QString m_copiedTo;
};
