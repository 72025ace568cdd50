#pragma once
// A window's state and bounds as the settings keep them. Bounds are the
// frame's position and the client size, the pair that move() and resize()
// take, so saving and restoring never makes a window drift.

class QWidget;

enum class WindowShowState { Normal = 0, Minimized = 1, Maximized = 2 };

struct WindowBounds {
    int Top = 0, Left = 0, Height = 0, Width = 0;
};

// The window itself, or its MDI frame when it is shown inside the MDI area.
QWidget* GeometryHolder(QWidget* window);

WindowShowState CurrentShowState(QWidget* window);
void ApplyShowState(QWidget* window, WindowShowState state);
WindowBounds CurrentBounds(QWidget* window);
void ApplyBounds(QWidget* window, const WindowBounds& bounds);
