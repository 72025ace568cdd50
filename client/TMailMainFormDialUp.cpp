// The main window's dial-up: the dial-up window made at start-up when the
// service is there, freed with the main window, and opened by "RAS Setup...".

#include "client/TMailMainForm.h"
#include "client/TRASForm.h"
#include "platform/NetworkManagerDialUp.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"

#include <memory>

void TMailMainForm::CreateRASSetupForm()
{
    std::unique_ptr<DialUpService> service = NetworkManagerDialUp::OnSystemBus();
    if (!service->Available())
        return;
    dialUp_ = std::move(service);
    // An empty text takes the dial-up's last status away, unless another status has replaced it since.
    auto shown = std::make_shared<QString>();
    RASSetupForm = new TRASForm(this, *dialUp_, [this, shown](const QString& text) {
        if (!text.isEmpty())
            SetStatusText(*shown = text);
        else if (StatusText() == *shown)
            SetStatusText(QString());
    });
    context_.RASSetupForm = RASSetupForm;
    RASAvailable = true;
}

void TMailMainForm::FreeRASSetupForm()
{
    // The window hangs up through the service: it goes first.
    context_.RASSetupForm = nullptr;
    delete RASSetupForm;
    RASSetupForm = nullptr;
    dialUp_.reset();
}

void TMailMainForm::RAS2Click()
{
    if (RASAvailable && RASSetupForm)
        ModalRunner::ShowModal(RASSetupForm);
    else
        MessageService::MessageDlg("The RAS API is not installed on this PC", MsgDlgType::Information, mbOK);
}
