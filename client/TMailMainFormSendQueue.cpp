// The main window's send queue: SendQueueWindow shows its run.

#include "client/SendQueueWindow.h"
#include "client/TMailMainForm.h"

void TMailMainForm::SendQueuedBtnClick()
{
    if (ClientContext::Busy() || StillRunning(sendQueue_))
        return;
    SendQueueWindow::Start(&sendQueue_, *this, context_);
}
