#include "platform/gui/ProgramEnd.h"

#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace {
bool gRequested = false;
int gModalDepth = 0;
} // namespace

bool ProgramEnd::Requested() { return gRequested; }

bool ProgramEnd::Coming() { return gRequested || TerminationSignals::Received(); }

void ProgramEnd::Request()
{
    gRequested = true;
    // A pop-up menu runs a loop of its own over any dialog.
    for (int guard = 0; guard < 16 && QApplication::activePopupWidget(); ++guard)
        QApplication::activePopupWidget()->close();
    // Closing one dialog may close or delete others: take guarded pointers first.
    std::vector<QPointer<QDialog>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            open.emplace_back(d);
    for (const auto& d : open)
        if (d && d->isVisible())
            d->reject();
}

int ProgramEnd::ModalDepth() { return gModalDepth; }

ProgramEnd::ModalScope::ModalScope() { ++gModalDepth; }
ProgramEnd::ModalScope::~ModalScope() { --gModalDepth; }

void ProgramEnd::Reset() { gRequested = false; }
