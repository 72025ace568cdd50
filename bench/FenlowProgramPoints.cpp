// The Fenlow program as the converter benchmark runs it: its own main and
// window, with the person's part played at its start points. The utility has
// only its window, so once the window runs, the job's button is clicked
// ($ZVK_BENCH_FENLOW_JOB: "repair" or "netscape"), the open dialog is
// answered with $ZVK_BENCH_FENLOW_FILE, and the window is closed as Close
// does when the job has ended. A job that ends with an error box exits 1.

#include "converter/window/TMainForm.h"
#include "platform/StartPoint.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void RunTheJob()
{
    TMainForm* form = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TMainForm*>(w))
            form = f;
    const char* job = std::getenv("ZVK_BENCH_FENLOW_JOB");
    const char* file = std::getenv("ZVK_BENCH_FENLOW_FILE");
    if (!form || !job || !file) {
        QCoreApplication::exit(2);
        return;
    }
    const std::string path = file;
    bool failed = false;
    form->OnChooseFile = [path](int) { return path; };
    form->OnShowError = [&failed](const std::string& text) {
        std::fprintf(stderr, "%s\n", text.c_str());
        failed = true;
    };
    (std::strcmp(job, "repair") == 0 ? form->Button1 : form->NetscapeBtn)->click();
    if (failed)
        QCoreApplication::exit(1);
    else
        form->Button2->click();
}

} // namespace

void StartPointReached(const char* name, bool (*)())
{
    // "running": the window is shown and the event loop starts next.
    if (std::strcmp(name, "running") == 0)
        QTimer::singleShot(0, qApp, RunTheJob);
}
