#pragma once
// The process's one printer: the print dialogs choose and set it up, and
// every print job goes to it. Without a printer it prints to a PDF file.

class QPrinter;
class QWidget;

// The current printer; made on first use and kept until the application ends.
QPrinter& CurrentPrinter();

// The print dialog on the current printer, over owner; true when confirmed.
bool RunPrintDialog(QWidget* owner);

// The printer set-up dialog ("Print Setup..."): picks and sets up the current printer.
bool RunPrinterSetupDialog(QWidget* owner);
