/*
 * Starts programs detached through QProcess with an argument list, after checking that a bare
 * program name can be found on the search path.
 */
#include "platform/Launcher.h"

#include "platform/TextCodec.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

bool Launcher::Start(const std::string& program, const std::vector<std::string>& args, std::string* error)
{
    const QString prog = BytesToScreen(program);
    // A name without '/' must be found on PATH. A name with '/' goes to QProcess as given, and its
    // failure shows up as startDetached's error.
    if (prog.isEmpty() || (!prog.contains('/') && QStandardPaths::findExecutable(prog).isEmpty())) {
        if (error)
            *error = "Program not found: " + program;
        return false;
    }
    QStringList list;
    for (const auto& a : args)
        list << BytesToScreen(a);
    QProcess process;
    process.setProgram(prog);
    process.setArguments(list);
    // The child's standard input is the null device, so it reads nothing of this program's input.
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        if (error)
            *error = "Could not start " + program + ": " + ScreenToBytes(process.errorString());
        return false;
    }
    return true;
}

bool Launcher::StartWithFile(const std::string& program, const std::string& file, std::string* error)
{
    return Start(program, {AbsolutePath(file)}, error);
}

std::string Launcher::AbsolutePath(const std::string& file)
{
    if (!file.empty() && file.front() == '/')
        return file;
    return ScreenToBytes(QFileInfo(BytesToScreen(file)).absoluteFilePath());
}
