#pragma once

// Gives memory that was freed back to the system once things have settled. The allocator keeps what a
// burst of work (a conversation of hundreds of messages parsed and laid out, a switch to another one)
// freed, and the resident size stays at the burst's peak; a trim a moment after the last burst hands the
// free pages back. soon() may be called often: the trim runs once, a while after the last call.
class OrloMemoryTrim {
public:
    static constexpr int kSettleMs = 1000;
    // Schedules a trim kSettleMs after the last call (GUI thread only).
    static void soon();
    // Trims now; returns false where the allocator cannot.
    static bool now();
};
