// The mailbox utility's main block.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Shows an empty top-level window and runs the Qt event loop until it closes.
    QMainWindow window;
    window.setObjectName("Fenlow");
    window.setWindowTitle("Fenlow");
    window.show();
    return app.exec();
}
