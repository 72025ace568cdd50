#pragma once
// SIGTERM and SIGINT close the given window as its Exit command would, so a
// session end or a kill saves state like a normal exit.

class QWidget;

void CloseOnTerminationSignals(QWidget* window);
