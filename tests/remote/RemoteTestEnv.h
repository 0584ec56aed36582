#pragma once

// A remote session for tests: fake connection steps, a hand-driven clock, a silent sound output and
// a recording video decoder, with the pairing kept in a temporary settings file.

#include "../store/OrloStoreTestEnv.h"
#include "FakeRemoteConnectSteps.h"
#include "FakeRemoteVideoDecoder.h"
#include "platform/OrloFakePcmOutput.h"
#include "platform/OrloFakeTimerSource.h"
#include "remote/OrloRemoteAudioPlayer.h"
#include "remote/OrloRemoteSessionController.h"
#include "remote/OrloRemoteVideoRenderer.h"

#include <atomic>
#include <memory>

struct RemoteTestEnv {
    OrloStoreTestEnv prefsEnv;
    std::shared_ptr<OrloFakeTimerSource> timers = std::make_shared<OrloFakeTimerSource>();
    std::shared_ptr<FakeRemoteConnectSteps> steps = std::make_shared<FakeRemoteConnectSteps>();
    std::shared_ptr<OrloFakePcmOutput::State> audio = std::make_shared<OrloFakePcmOutput::State>();
    std::shared_ptr<FakeRemoteVideoDecoder::State> video = std::make_shared<FakeRemoteVideoDecoder::State>();
    std::shared_ptr<std::atomic<double>> videoNow = std::make_shared<std::atomic<double>>(1'700'000'000.0);
    std::unique_ptr<OrloRemoteSessionController> controller;

    RemoteTestEnv() {
        OrloRemoteSessionDeps deps;
        deps.timers = timers;
        deps.steps = steps;
        auto audioState = audio;
        deps.audioOutput = [audioState] {
            return std::make_unique<OrloFakePcmOutput>(audioState);
        };
        deps.videoDecoder = FakeRemoteVideoDecoder::factory(video);
        auto now = videoNow;
        deps.videoClock = [now] {
            return now->load();
        };
        controller = std::make_unique<OrloRemoteSessionController>(deps);
    }

    OrloPrefs *prefs() const { return prefsEnv.prefs; }

    // Paired on an address that is private (so the first attempt is the direct one), never
    // contacted: every socket "opens" through the fake steps.
    FakeRemoteStreamLink *connect(const QString &lang = QStringLiteral("en")) {
        prefsEnv.pair(QStringLiteral("http://192.168.1.20:18788"));
        steps->opens = [](const QUrl &) {
            return true;
        };
        controller->startWithPrefs(prefs(), lang);
        return steps->lastLink;
    }

    // Lets the video and audio threads finish what they were given.
    void settle() {
        controller->videoRenderer()->waitIdle();
        controller->audioPlayer()->waitIdle();
    }
};
