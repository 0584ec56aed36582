#pragma once

// Qt Multimedia 6.4 tears its PulseAudio connection down in an exit handler without holding the
// connection's main-loop lock, racing the main-loop thread; now and then that aborts the process
// after main() has returned (a libpulse assertion such as "!m->rebuild_pollfds"). Once audio has
// been used, the process therefore leaves at exit without running the exit handlers that were
// registered before arm(): standard streams are flushed and the exit status is kept. Everything of
// the program's own is destroyed before main() returns, so nothing is lost.
namespace OrloAudioExitGuard {

// Call after the audio devices were first used and after the first stream opened: the library
// registers its teardown lazily, and only teardowns registered before the latest arm() are skipped.
// Each call registers one handler; callers arm once per call site.
void arm();

// Whether arm() has run in this process.
bool isArmed();

} // namespace OrloAudioExitGuard
