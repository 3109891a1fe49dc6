#pragma once

// The lock against bumps, as the focuser's requests pass it: whoever owns the lock admits a
// notch (which counts as input for the lock that comes by itself) or refuses it, and then
// tells of the refusal itself.

class FocusInputGate {
public:
    virtual ~FocusInputGate() = default;
    // Thread-safe; returns at once. False: locked, nothing may go to the focuser.
    virtual bool admit_focus_input() = 0;
};
