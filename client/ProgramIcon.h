#pragma once
// The client's own icon, drawn here: the main window's and every child window's.

#include <QIcon>

QIcon ProgramIcon();
