/*
 * Decides whether profiles allow a restart, supplies the texts of its boxes and launches the new
 * process. thisProcess() records how the program was started, and start() takes such a record,
 * checks it and frees the share port for the process it launches. No state is kept between calls;
 * what changes is the ShareGuard passed in.
 */
#include "app/RestartRequest.h"

#include "comfy/ShareGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

bool RestartRequest::isBusy(const Activity &activity)
{
    return activity.runState == ComfyRunner::Running || activity.runState == ComfyRunner::Paused || activity.queued;
}

// An empty list is not busy.
bool RestartRequest::anyBusy(const QList<Activity> &profiles)
{
    for (const Activity &a : profiles) {
        if (isBusy(a))
            return true;
    }
    return false;
}

RestartRequest::Launch RestartRequest::thisProcess()
{
    Launch launch;
    launch.program = QCoreApplication::applicationFilePath();
    // The first argument is the program path itself: of three arguments, the last two are passed
    // on.
    launch.arguments = QCoreApplication::arguments().mid(1);
    launch.workingDirectory = QDir::currentPath();
    return launch;
}

bool RestartRequest::start(const Launch &launch, ShareGuard &share, QString *error)
{
    // Returns false so a failing branch can report and return in one statement; error may be null.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo program(launch.program);
    // Checked before sharing is touched, so a bad path leaves the share running.
    if (launch.program.isEmpty() || !program.isFile() || !program.isExecutable())
        return fail(QCoreApplication::translate("MainWindow", "The program file %1 cannot be started.")
                        .arg(QDir::toNativeSeparators(launch.program)));

    // The listening socket is closed here, not when this process ends: a new process that
    // started sharing first would find its port taken.
    const bool sharing = share.isListening();
    if (sharing)
        share.stop();

    QProcess process;
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    process.setWorkingDirectory(launch.workingDirectory);
    // startDetached() lets the new process outlive this one.
    if (process.startDetached())
        return true;
    // The reason is read first, then sharing resumes only if it was on.
    const QString why = process.errorString();
    if (sharing)
        share.start();
    return fail(why);
}

QString RestartRequest::questionTitle()
{
    return QCoreApplication::translate("MainWindow", "Restart needed");
}

QString RestartRequest::questionText()
{
    return QCoreApplication::translate(
        "MainWindow", "The app must restart to change the language. Running generations are not affected.");
}

QString RestartRequest::busyTitle()
{
    return QCoreApplication::translate("MainWindow", "Generation is running");
}

QString RestartRequest::busyText()
{
    return QCoreApplication::translate("MainWindow", "A profile is still generating. Stop it before closing the app.");
}

QString RestartRequest::failedText(const QString &error)
{
    return QCoreApplication::translate("MainWindow",
                                       "The app could not restart: %1\n\nThe new language is used the next time you "
                                       "start the app.")
        .arg(error);
}
