#pragma once

// How a confirmed settings save ended.
enum class OrloSettingsSaveOutcome {
    saved,              // the PC answered "ok" true
    notPaired,          // no PC to save to; nothing was sent
    keyNeedsEncryption, // a secret could go neither sealed nor to https; nothing was sent
    failed,             // no answer, or one without "ok" true
};
