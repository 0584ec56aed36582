/*
 * Runs speech recognition on one worker thread that takes queued tasks in order. startTask()
 * queues a task and starts the worker if it is not running yet; the worker builds the decoder for
 * the first task that needs it, pulls audio from the request, resamples it to 16-bit mono, and
 * hands partial and final texts to the task's handler on that same thread. The queue is guarded by
 * the recognizer's mutex, a task's handler by the task's own. Built without
 * OVALIN_HAVE_POCKETSPHINX, recognition ends in an error.
 */
#include "platform/OrloPocketsphinxRecognizer.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifdef OVALIN_HAVE_POCKETSPHINX
#include <pocketsphinx.h>

#include "platform/OrloKeptLibrary.h"
#endif

namespace {

#ifdef OVALIN_HAVE_POCKETSPHINX
// The decoder's library is loaded with the first recognition, not with the program: most starts never
// ask for speech, and it brings its own libraries along.
struct Pocketsphinx {
    decltype(&::cmd_ln_init) cmdLnInit = nullptr;
    decltype(&::cmd_ln_free_r) cmdLnFree = nullptr;
    decltype(&::ps_args) args = nullptr;
    decltype(&::ps_init) init = nullptr;
    decltype(&::ps_free) free = nullptr;
    decltype(&::ps_start_utt) startUtt = nullptr;
    decltype(&::ps_process_raw) processRaw = nullptr;
    decltype(&::ps_end_utt) endUtt = nullptr;
    decltype(&::ps_get_hyp) getHyp = nullptr;

    // Null when the library or one of its functions is missing.
    static const Pocketsphinx *get() {
        static const std::optional<Pocketsphinx> loaded = []() -> std::optional<Pocketsphinx> {
            // Kept for the life of the process.
            QLibrary *library = OrloKeptLibrary::load(QStringLiteral(OVALIN_POCKETSPHINX_SONAME));
            if (!library) {
                return std::nullopt;
            }
            Pocketsphinx p;
            auto resolve = [library](auto &fn, const char *name) {
                fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(library->resolve(name));
                return fn != nullptr;
            };
            // The chain stops at the first name that does not resolve, and the half-filled struct
            // is dropped, so a caller gets either all the functions or null.
            if (resolve(p.cmdLnInit, "cmd_ln_init") && resolve(p.cmdLnFree, "cmd_ln_free_r") &&
                resolve(p.args, "ps_args") && resolve(p.init, "ps_init") && resolve(p.free, "ps_free") &&
                resolve(p.startUtt, "ps_start_utt") && resolve(p.processRaw, "ps_process_raw") &&
                resolve(p.endUtt, "ps_end_utt") && resolve(p.getHyp, "ps_get_hyp"))
                return p;
            return std::nullopt;
        }();
        return loaded ? &*loaded : nullptr;
    }
};
#endif

// The recognition errors of this back end that are not the "no speech" end of a recognition.
const QString kDomain = QStringLiteral("OrloPocketsphinx");

// Mixes a block to mono and brings it to the decoder's rate: box averaging when going down (which
// also keeps most aliasing out), linear interpolation when going up. Keeps its phase across blocks.
class Resampler {
public:
    void push(const OrloAudioBuffer &block, std::vector<qint16> &out) {
        const qint64 n = block.usableFrames();
        if (n <= 0 || block.sampleRate <= 0)
            return;
        // Leftover samples of another rate cannot be joined with the new ones, so a rate change
        // drops them and restarts the phase.
        if (block.sampleRate != m_rate) {
            m_rate = block.sampleRate;
            m_buffer.clear();
            m_pos = 0;
        }
        const size_t channels = block.floatChannels.size();
        for (qint64 k = 0; k < n; ++k) {
            float sum = 0.f;
            size_t used = 0;
            for (size_t c = 0; c < channels; ++c) {
                // A channel too short to have this frame is left out of the average: 0.2 and 0.4
                // give 0.3, whether or not a third channel has ended.
                if (static_cast<qint64>(block.floatChannels[c].size()) > k) {
                    sum += block.floatChannels[c][static_cast<size_t>(k)];
                    ++used;
                }
            }
            m_buffer.push_back(used ? sum / static_cast<float>(used) : 0.f);
        }
        // Input samples per output sample. With a decoder rate of 16000, 48000 Hz gives 3, 44100
        // Hz gives 2.75625 and 8000 Hz gives 0.5.
        const double step = m_rate / OrloPocketsphinxRecognizer::kDecoderRate;
        while (true) {
            float v;
            if (step >= 1.0) {
                // Cutting both ends to whole indexes lets the box width vary while its mean stays
                // at step. At 2.75625 the boxes are 0 to 2, 2 to 5 and 5 to 8, end excluded, so
                // each starts where the last one ended. A box that reaches past the buffer waits
                // for the next block.
                const auto from = static_cast<size_t>(m_pos);
                const auto to = static_cast<size_t>(m_pos + step);
                if (to > m_buffer.size() || to <= from)
                    break;
                float acc = 0.f;
                for (size_t i = from; i < to; ++i)
                    acc += m_buffer[i];
                v = acc / static_cast<float>(to - from);
            } else {
                const auto i = static_cast<size_t>(m_pos);
                // Interpolation needs the following sample too, so the last one stays buffered
                // until more audio comes.
                if (i + 1 >= m_buffer.size())
                    break;
                const float t = static_cast<float>(m_pos - static_cast<double>(i));
                v = m_buffer[i] * (1.f - t) + m_buffer[i + 1] * t;
            }
            // Clamping before scaling keeps loud samples from overflowing 16 bits: 1.5 becomes
            // 32767 and -1 becomes -32767.
            out.push_back(static_cast<qint16>(std::lround(std::clamp(v, -1.f, 1.f) * 32767.f)));
            m_pos += step;
        }
        // Drops the whole samples already passed and keeps the fraction for the next block. Ten
        // samples at 44100 Hz leave m_pos at 8.26875: eight are erased, two stay, and m_pos
        // becomes 0.26875.
        const auto consumed = std::min(static_cast<size_t>(m_pos), m_buffer.size());
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(consumed));
        m_pos -= static_cast<double>(consumed);
    }

private:
    double m_rate = 0;
    double m_pos = 0;
    std::vector<float> m_buffer;
};

// One queued or running recognition, shared by the caller, the queue and the worker. m_mutex
// guards the handler and the cancelled flag. A handler must not call cancel() on its own task,
// since deliver() holds that non-recursive mutex while the handler runs.
class PocketsphinxTask final : public OrloSpeechRecognitionTask {
public:
    PocketsphinxTask(std::shared_ptr<OrloSpeechRecognitionRequest> request,
                     OrloSpeechRecognizer::ResultHandler handler)
        : request(std::move(request)), m_handler(std::move(handler)) {}

    void cancel() override {
        {
            std::lock_guard lock(m_mutex);
            m_cancelled = true;
            m_handler = nullptr;
        }
        if (request)
            request->interrupt();
    }
    bool isCancelled() const {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }
    // Holding the lock while the handler runs is what lets cancel() promise silence afterwards.
    void deliver(std::optional<OrloSpeechResult> result, std::optional<OrloSpeechError> error) {
        std::lock_guard lock(m_mutex);
        if (!m_cancelled && m_handler)
            m_handler(std::move(result), std::move(error));
    }
    // Releases the handler once the worker is done, so what it captured is not kept alive by a
    // caller who still holds the task.
    void finish() {
        std::lock_guard lock(m_mutex);
        m_handler = nullptr;
    }

    const std::shared_ptr<OrloSpeechRecognitionRequest> request;

private:
    mutable std::mutex m_mutex;
    OrloSpeechRecognizer::ResultHandler m_handler;
    bool m_cancelled = false;
};

} // namespace

// State shared by the recognizer and its worker. mutex guards queue and quit; the paths and
// modelPresent are set before the worker exists and do not change afterwards; loadFailed and
// stopping are atomic because they are read without the mutex.
struct OrloPocketsphinxRecognizer::Impl {
    QString localeId;
    QString modelDir;
    bool modelPresent = false;
    std::atomic<bool> loadFailed{false};

    std::mutex mutex;
    std::condition_variable cond;
    std::deque<std::shared_ptr<PocketsphinxTask>> queue;
    bool quit = false;
    std::atomic<bool> stopping{false}; // the recognizer is going away: end the running task too
    std::thread worker;

#ifdef OVALIN_HAVE_POCKETSPHINX
    const Pocketsphinx *ps = nullptr; // set with the decoder
    cmd_ln_t *config = nullptr;
    ps_decoder_t *decoder = nullptr;
#endif

    QString hmmDir() const {
        return modelDir + QStringLiteral("/en-us/en-us");
    }
    QString lmFile() const {
        return modelDir + QStringLiteral("/en-us/en-us.lm.bin");
    }
    QString dictFile() const {
        return modelDir + QStringLiteral("/en-us/cmudict-en-us.dict");
    }

    void run() {
        while (true) {
            std::shared_ptr<PocketsphinxTask> task;
            {
                std::unique_lock lock(mutex);
                // The condition is tested under the lock before sleeping, so a task pushed earlier
                // is not missed. quit wins over tasks still queued.
                cond.wait(lock, [this] { return quit || !queue.empty(); });
                if (quit)
                    break;
                task = std::move(queue.front());
                queue.pop_front();
            }
            if (!task->isCancelled())
                recognize(*task);
            task->finish();
        }
#ifdef OVALIN_HAVE_POCKETSPHINX
        if (decoder)
            ps->free(decoder);
        if (config)
            ps->cmdLnFree(config);
        decoder = nullptr;
        config = nullptr;
#endif
    }

    // Builds the decoder for the first task and keeps it for later ones. A failure sets loadFailed
    // for good, which also turns isAvailable() false and makes later tasks fail without another
    // attempt.
    bool ensureDecoder() {
#ifdef OVALIN_HAVE_POCKETSPHINX
        if (decoder)
            return true;
        if (loadFailed)
            return false;
        ps = Pocketsphinx::get();
        if (!ps) {
            loadFailed = true;
            return false;
        }
        const QByteArray hmm = QFile::encodeName(hmmDir());
        const QByteArray lm = QFile::encodeName(lmFile());
        const QByteArray dict = QFile::encodeName(dictFile());
        // The decoder's own log is noise for the user and goes nowhere.
        config =
            ps->cmdLnInit(nullptr, ps->args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                          dict.constData(), "-logfn", "/dev/null", "-samprate", "16000", nullptr);
        if (config)
            decoder = ps->init(config);
        if (!decoder) {
            if (config)
                ps->cmdLnFree(config);
            config = nullptr;
            loadFailed = true;
            return false;
        }
        return true;
#else
        loadFailed = true;
        return false;
#endif
    }

    // Runs one utterance up to a final text, an error or a cancel. A successful startUtt has to be
    // matched by one endUtt before the next task uses the decoder; utteranceOpen tells whether
    // that call is still owed when the loop ends.
    void recognize(PocketsphinxTask &task) {
        if (!ensureDecoder()) {
            task.deliver(
                std::nullopt,
                OrloSpeechError{kDomain, 1, QStringLiteral("The speech model could not be loaded.")});
            return;
        }
#ifdef OVALIN_HAVE_POCKETSPHINX
        const auto fail = [&task](const QString &why) {
            task.deliver(std::nullopt, OrloSpeechError{kDomain, 2, why});
        };
        if (ps->startUtt(decoder) < 0) {
            fail(QStringLiteral("Speech recognition could not start."));
            return;
        }
        Resampler resampler;
        std::vector<qint16> pcm;
        QString lastHypothesis;
        qint64 samplesSinceHypothesis = 0;
        bool utteranceOpen = true;
        while (!task.isCancelled() && !stopping) {
            std::deque<OrloAudioBuffer> blocks;
            const auto took = task.request->take(blocks, 100);
            // Checked again after the wait, so audio that arrives along with a cancel is not
            // decoded.
            if (task.isCancelled() || stopping)
                break;
            if (took == OrloSpeechRecognitionRequest::Take::Audio) {
                pcm.clear();
                for (const auto &b : blocks)
                    resampler.push(b, pcm);
                // A short block may yield no output sample yet, and then there is nothing to feed.
                // The two FALSE arguments ask for the search to run now and say that this is not
                // the whole utterance.
                if (!pcm.empty() && ps->processRaw(decoder, pcm.data(), pcm.size(), FALSE, FALSE) < 0) {
                    ps->endUtt(decoder);
                    utteranceOpen = false;
                    fail(QStringLiteral("Speech recognition failed."));
                    break;
                }
                // Counted after resampling, so the threshold below is in decoder samples: 4000 at
                // a rate of 16000.
                samplesSinceHypothesis += static_cast<qint64>(pcm.size());
                // A quarter of a second between hypotheses keeps the decoder's back-trace cheap.
                if (task.request->shouldReportPartialResults && samplesSinceHypothesis >= kDecoderRate / 4) {
                    samplesSinceHypothesis = 0;
                    const char *hyp = ps->getHyp(decoder, nullptr);
                    const QString text = QString::fromUtf8(hyp ? hyp : "").trimmed();
                    if (!text.isEmpty() && text != lastHypothesis) {
                        lastHypothesis = text;
                        task.deliver(OrloSpeechResult{text, false}, std::nullopt);
                    }
                }
            } else if (took == OrloSpeechRecognitionRequest::Take::Ended) {
                // The utterance is ended before the text is read, so that the hypothesis covers
                // the last frames as well.
                ps->endUtt(decoder);
                utteranceOpen = false;
                const char *hyp = ps->getHyp(decoder, nullptr);
                const QString text = QString::fromUtf8(hyp ? hyp : "").trimmed();
                if (text.isEmpty())
                    task.deliver(std::nullopt, OrloSpeechError{OrloSpeechError::kAssistantDomain,
                                                               OrloSpeechError::kNoSpeechDetected,
                                                               QStringLiteral("No speech detected")});
                else
                    task.deliver(OrloSpeechResult{text, true}, std::nullopt);
                break;
            }
        }
        // Still open after a cancel or a stop; closing it leaves the decoder ready for the next
        // startUtt.
        if (utteranceOpen)
            ps->endUtt(decoder);
#endif
    }
};

OrloPocketsphinxRecognizer::OrloPocketsphinxRecognizer(QString localeId, QString modelDir)
    : d(std::make_unique<Impl>()) {
    d->localeId = std::move(localeId);
    d->modelDir = std::move(modelDir);
    d->modelPresent = isBuiltIn() && QFileInfo(d->hmmDir()).isDir() && QFileInfo::exists(d->lmFile()) &&
                      QFileInfo::exists(d->dictFile());
}

// Raises both flags and empties the queue under the lock, cancels the waiting tasks, then wakes
// the worker and joins it. A running task notices stopping at its next check, after the current
// take() returns. The join has to finish before Impl is destroyed, because the worker uses its
// members until the end.
OrloPocketsphinxRecognizer::~OrloPocketsphinxRecognizer() {
    std::deque<std::shared_ptr<PocketsphinxTask>> left;
    {
        std::lock_guard lock(d->mutex);
        d->quit = true;
        d->stopping = true;
        left.swap(d->queue);
    }
    for (auto &t : left)
        t->cancel();
    d->cond.notify_all();
    if (d->worker.joinable())
        d->worker.join();
}

QString OrloPocketsphinxRecognizer::localeId() const {
    return d->localeId;
}

// Before the first recognition this only says that the model files were found at construction; the
// library itself has not been tried yet.
bool OrloPocketsphinxRecognizer::isAvailable() const {
    return d->modelPresent && !d->loadFailed;
}

std::shared_ptr<OrloSpeechRecognitionTask>
OrloPocketsphinxRecognizer::startTask(std::shared_ptr<OrloSpeechRecognitionRequest> request,
                                      ResultHandler handler) {
    auto task = std::make_shared<PocketsphinxTask>(std::move(request), std::move(handler));
    {
        std::lock_guard lock(d->mutex);
        // Testing joinable() under the lock keeps two concurrent callers from starting two
        // workers. The new thread blocks on the same mutex until the task is queued.
        if (!d->worker.joinable())
            d->worker = std::thread([impl = d.get()] { impl->run(); });
        d->queue.push_back(task);
    }
    d->cond.notify_all();
    return task;
}

bool OrloPocketsphinxRecognizer::isBuiltIn() {
#ifdef OVALIN_HAVE_POCKETSPHINX
    return true;
#else
    return false;
#endif
}

QString OrloPocketsphinxRecognizer::defaultModelDir() {
#ifdef OVALIN_POCKETSPHINX_MODEL_DIR
    return QStringLiteral(OVALIN_POCKETSPHINX_MODEL_DIR);
#else
    return QStringLiteral("/usr/share/pocketsphinx/model");
#endif
}
