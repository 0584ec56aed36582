#pragma once

// How every window of the program draws its views, set once before the first view of the Ovalin
// module loads: by the app, by the intent window and by the test harness, so that they all draw alike.
//
//   OrloQuickSetup::apply();   // before the first QQmlEngine loads a view
class OrloQuickSetup {
public:
    OrloQuickSetup() = delete;

    // Registers the module's types (once), names the controls' style and picks the text rendering.
    static void apply();
};
