// The start points of the programs as built for tests. Each point reached,
// and each top-level window shown, becomes a file in $ZVK_START_POINTS_DIR
// ("<point>", "shown-<object name>", or "shown-<class>" for a window without
// a name); at the point named by $ZVK_HOLD_AT the
// program waits until a termination signal has come, so a test can signal
// it at exactly that moment. At the point "started", the menu command whose
// object name $ZVK_START_COMMAND gives is chosen, as a click would (a
// benchmark times the client's own commands this way).
#include "platform/StartPoint.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// A hold the test never ends does not outlive the test's own limits.
constexpr int kHoldLimitMs = 120000;

void Report(const std::string& name)
{
    const char* dir = std::getenv("ZVK_START_POINTS_DIR");
    if (!dir || !*dir)
        return;
    const std::string path = std::string(dir) + "/" + name;
    const int fd = ::open((path + ".part").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::rename((path + ".part").c_str(), path.c_str());
    }
}

class ShownWindows : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow())
            return false;
        const std::string name = watched->objectName().toStdString();
        Report("shown-" + (name.empty() ? std::string(watched->metaObject()->className()) : name));
        return false;
    }
};

} // namespace

void StartPointReached(const char* name, bool (*signalled)())
{
    static bool watching = false;
    if (qApp && !watching) {
        qApp->installEventFilter(new ShownWindows(qApp));
        watching = true;
    }
    Report(name);
    const char* command = std::getenv("ZVK_START_COMMAND");
    if (qApp && command && *command && std::strcmp(name, "started") == 0) {
        const QString wanted = QString::fromUtf8(command);
        QTimer::singleShot(0, qApp, [wanted] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* action = w->findChild<QAction*>(wanted)) {
                    action->trigger();
                    return;
                }
        });
    }
    const char* hold = std::getenv("ZVK_HOLD_AT");
    if (!hold || std::strcmp(hold, name) != 0)
        return;
    const timespec step{0, 2 * 1000 * 1000};
    for (int waited = 0; !signalled() && waited < kHoldLimitMs; waited += 2)
        ::nanosleep(&step, nullptr);
}
