#pragma once
// Named points of a program's start. A build for tests (ZVK_START_POINTS)
// reports them and can hold the program at one while a test signals it;
// in the programs themselves they are nothing.

#ifdef ZVK_START_POINTS
void StartPointReached(const char* name);
#define ZVK_START_POINT(name) StartPointReached(name)
#else
#define ZVK_START_POINT(name) ((void)0)
#endif
