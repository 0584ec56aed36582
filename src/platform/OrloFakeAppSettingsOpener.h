#pragma once

#include "platform/OrloAppSettingsOpener.h"

// Counts the requests, for tests.
class OrloFakeAppSettingsOpener final : public OrloAppSettingsOpener {
public:
    void openAppSettings() override { ++opened; }
    int opened = 0;
};
