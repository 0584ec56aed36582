/*
 * Keeps impacts as an ordered list of styles, while selection changes and successes are plain
 * tallies.
 */
#pragma once

#include "platform/OrloHaptics.h"

#include <QList>

// Remembers every feedback asked for, for tests.
class OrloFakeHaptics final : public OrloHaptics {
public:
    void impact(Impact style) override { impacts.append(style); }
    void selectionChanged() override { ++selections; }
    void success() override { ++successes; }

    // Counts one style; the size of impacts gives the total.
    int count(Impact style) const { return static_cast<int>(impacts.count(style)); }

    QList<Impact> impacts;
    int selections = 0;
    int successes = 0;
};
