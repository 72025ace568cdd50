#pragma once
// The end of one transfer of a mail component, posted to the event loop
// exactly once: a second end (a late close after an abort) is dropped.

#include <QMetaObject>
#include <QObject>
#include <utility>

class TransferEnd {
public:
    // A new transfer begins: its end may be posted.
    void Arm() { posted_ = false; }
    // Posts done to run from the event loop, unless this transfer's end was posted.
    template <class Done>
    void Post(QObject* context, Done done)
    {
        if (posted_)
            return;
        posted_ = true;
        QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
    }

private:
    bool posted_ = true;
};
