#pragma once
// Which lock keys are on, as the display server's keyboard lamps say. Only an
// X server tells this; elsewhere every key reads as off.

class LockKeyState {
public:
    enum : int { NumLock = 1, CapsLock = 2, ScrollLock = 4 };
    // The mask of the keys that are on.
    static int Read();
};
