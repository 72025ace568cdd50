#pragma once
// Named points of a program's start. A build for tests (ZVK_START_POINTS)
// reports them and can hold the program at one while a test signals it;
// in the programs themselves they are nothing.

#ifdef ZVK_START_POINTS
// signalled tells whether a termination signal has come (the program's own
// signal holder).
void StartPointReached(const char* name, bool (*signalled)());
#define ZVK_START_POINT(name, signalled) StartPointReached(name, signalled)
#else
#define ZVK_START_POINT(name, signalled) ((void)0)
#endif
