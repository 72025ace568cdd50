#pragma once
// The commands whose windows this version does not have yet (compose,
// sending, the reply family, filters, mailbox manager...): one
// table of them by the window that holds them. Each is off, with a hint
// saying so; a window's row shrinks as its window comes.

class QString;
class QWidget;

// The hint of a command that is not available.
QString NotAvailableHint();

// Turns off window's pending commands (menu items and buttons found by their
// object names below it); window is known by its object name.
void DisablePendingCommands(QWidget* window);
