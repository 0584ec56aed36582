#pragma once

// A decoder that decodes nothing, for renderer tests: every format build and every sample is
// recorded in a shared state that the test reads after OrloRemoteVideoRenderer::waitIdle().

#include "remote/OrloRemoteVideoDecoder.h"

#include <QList>
#include <QMutex>

#include <functional>
#include <memory>

class FakeRemoteVideoDecoder final : public OrloRemoteVideoDecoder {
public:
    struct State {
        QMutex mutex;
        QList<QList<QByteArray>> builds; // parameter sets of every build asked for
        QList<bool> buildCodecs;         // isHevc of every build
        QList<QByteArray> samples;       // every length-prefixed sample decoded
        int flushes = 0;
        int drops = 0;
        bool failBuilds = false;
        bool failNextDecode = false;
        bool configured = false;
        std::function<void()> onDecode; // runs on the video thread before each decode (may block)
    };

    explicit FakeRemoteVideoDecoder(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    bool configure(bool isHevc, const QList<QByteArray> &sets) override {
        QMutexLocker lock(&m_state->mutex);
        m_state->builds.append(sets);
        m_state->buildCodecs.append(isHevc);
        if (m_state->failBuilds) {
            return false;
        }
        m_state->configured = true;
        return true;
    }
    bool isConfigured() const override {
        QMutexLocker lock(&m_state->mutex);
        return m_state->configured;
    }
    void dropConfiguration() override {
        QMutexLocker lock(&m_state->mutex);
        m_state->configured = false;
        m_state->drops += 1;
    }
    Result decode(const QByteArray &sample, OrloRemotePicture *picture) override {
        if (m_state->onDecode) {
            m_state->onDecode();
        }
        QMutexLocker lock(&m_state->mutex);
        m_state->samples.append(sample);
        if (m_state->failNextDecode) {
            m_state->failNextDecode = false;
            return Result::Failed;
        }
        if (picture) {
            QImage green(4, 4, QImage::Format_RGB32);
            green.fill(Qt::green);
            *picture = green;
        }
        return Result::Picture;
    }
    void flush() override {
        QMutexLocker lock(&m_state->mutex);
        m_state->flushes += 1;
    }

    static std::function<std::unique_ptr<OrloRemoteVideoDecoder>()> factory(std::shared_ptr<State> state) {
        return [state] {
            return std::make_unique<FakeRemoteVideoDecoder>(state);
        };
    }

private:
    std::shared_ptr<State> m_state;
};
