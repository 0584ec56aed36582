/*
 * Keeps one shared haptics object in a function-local static that starts as the do-nothing form,
 * and setCurrent() swaps null for that form, so current() can dereference it unchecked.
 */
#include "platform/OrloHaptics.h"

namespace {

class NoHaptics final : public OrloHaptics {
public:
    void impact(Impact) override {}
    void selectionChanged() override {}
    void success() override {}
};

std::shared_ptr<OrloHaptics> &slot() {
    static std::shared_ptr<OrloHaptics> installed = std::make_shared<NoHaptics>();
    return installed;
}

} // namespace

OrloHaptics &OrloHaptics::current() {
    return *slot();
}

void OrloHaptics::setCurrent(std::shared_ptr<OrloHaptics> haptics) {
    slot() = haptics ? std::move(haptics) : std::make_shared<NoHaptics>();
}
