/*
 * Counts live WorkInProgress objects in one global depth and holds the callbacks asked for while
 * that depth is above zero. When the last object is destroyed, its destructor posts them to the
 * event loop.
 */
#include "client/core/WorkInProgress.h"

#include <QMetaObject>
#include <QCoreApplication>
#include <vector>

namespace {
int gDepth = 0;
std::vector<std::function<void()>>& Waiting()
{
    static std::vector<std::function<void()>> waiting;
    return waiting;
}
} // namespace

WorkInProgress::WorkInProgress() { ++gDepth; }

WorkInProgress::~WorkInProgress()
{
    if (--gDepth > 0 || Waiting().empty())
        return;
    // Run after the work's own stack has unwound.
    auto waiting = std::move(Waiting());
    // The clear is needed because a moved-from vector's contents are unspecified.
    Waiting().clear();
    for (auto& f : waiting)
        QMetaObject::invokeMethod(QCoreApplication::instance(), f, Qt::QueuedConnection);
}

bool WorkInProgress::Any() { return gDepth > 0; }

void WorkInProgress::WhenIdle(std::function<void()> f)
{
    if (gDepth == 0)
        f();
    else
        Waiting().push_back(std::move(f));
}
