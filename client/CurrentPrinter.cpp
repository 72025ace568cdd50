/*
 * Holds one high-resolution printer for the process, made on first request and deleted by a Qt
 * post routine when the application goes. The print dialogs run on that printer, so their choices
 * stay in it.
 */
#include "client/CurrentPrinter.h"

#include "platform/ModalRunner.h"

#include <QCoreApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace {
// Returns a reference to the static pointer, so DeletePrinter can null it and a later request
// makes a new printer.
QPrinter*& ThePrinter()
{
    static QPrinter* printer = nullptr;
    return printer;
}

// The printer belongs to the application: it goes before the application does.
void DeletePrinter()
{
    delete ThePrinter();
    ThePrinter() = nullptr;
}

bool RunDialog(QWidget* owner, const QString& title, QAbstractPrintDialog::PrintDialogOptions options)
{
    QPrintDialog dialog(&CurrentPrinter(), owner);
    dialog.setWindowTitle(title);
    dialog.setOptions(options);
    return ModalRunner::ShowModal(&dialog) == QDialog::Accepted;
}
} // namespace

QPrinter& CurrentPrinter()
{
    if (!ThePrinter()) {
        ThePrinter() = new QPrinter(QPrinter::HighResolution);
        // Registered only alongside a new printer, so each printer gets exactly one post routine
        // to delete it.
        qAddPostRoutine(DeletePrinter);
    }
    return *ThePrinter();
}

bool RunPrintDialog(QWidget* owner)
{
    return RunDialog(owner, QCoreApplication::translate("CurrentPrinter", "Print"),
                     QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
}

bool RunPrinterSetupDialog(QWidget* owner)
{
    return RunDialog(owner, QCoreApplication::translate("CurrentPrinter", "Print Setup"),
                     QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
}
