/*
 * Checks the parts of a restart: whether a profile is busy, how this process describes its own
 * launch, and how start() passes the share port from the running server to a new process. Where a
 * start succeeds, the new process is a probe that leaves a report: whether it could listen, its
 * working directory, then its arguments, one per line. The tests wait for that file to appear.
 * Where a start fails, sharing must be back on the same port. The port has to be stored in the
 * settings before share.start(), so each of these tests picks it first.
 */
#include "support/TestMain.h"

#include "app/RestartRequest.h"
#include "app/SettingsTestTools.h"
#include "comfy/ShareGuard.h"
#include "model/AppSettings.h"
#include "support/ReservedPort.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

// With the element type declared, Qt can also carry a QList of it in a data column.
Q_DECLARE_METATYPE(RestartRequest::Activity)

namespace {

using Activity = RestartRequest::Activity;

// Sets only the two fields that these rows vary; the rest of the Activity keeps its defaults.
Activity page(ComfyRunner::State state, bool queued = false)
{
    Activity a;
    a.runState = state;
    a.queued = queued;
    return a;
}

// A free port, stored as the share port. The share server gives it back when the restart stops
// sharing and listens on it again when the restart fails, and the new process listens on it: a
// port the system hands out by itself could meanwhile be another test's connection.
quint16 useFreeSharePort()
{
    const quint16 port = ReservedPort::outsideSystemRange();
    // The temporary QSettings writes its changes out when it is destroyed at the end of this
    // statement, so the value is in place before a server is started.
    QSettings(QStringLiteral("Quorvantel"), QStringLiteral("Quorvantel")).setValue(QStringLiteral("share/port"), port);
    return port;
}

// An unreadable file gives an empty list, and value(0) on it an empty string, so the caller's
// comparison fails without an index out of range. Empty lines are dropped, so an empty argument
// would vanish from the report; the tests pass none.
QStringList readReport(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestRestartRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void busy_data()
    {
        QTest::addColumn<QList<Activity>>("profiles");
        QTest::addColumn<bool>("busy");
        QTest::newRow("no profiles") << QList<Activity>() << false;
        QTest::newRow("all idle") << QList<Activity>{page(ComfyRunner::Idle), page(ComfyRunner::Idle)} << false;
        QTest::newRow("one running") << QList<Activity>{page(ComfyRunner::Idle), page(ComfyRunner::Running)} << true;
        QTest::newRow("one paused") << QList<Activity>{page(ComfyRunner::Paused)} << true;
        // The run state of both profiles is Idle; the queued flag alone makes the second one busy.
        QTest::newRow("one queued for its PCs") << QList<Activity>{page(ComfyRunner::Idle),
                                                                   page(ComfyRunner::Idle, true)}
                                                << true;
        QTest::newRow("queued and running") << QList<Activity>{page(ComfyRunner::Running, true)} << true;
    }
    void busy()
    {
        QFETCH(QList<Activity>, profiles);
        QFETCH(bool, busy);
        QCOMPARE(RestartRequest::anyBusy(profiles), busy);
    }

    void thisProcess()
    {
        const RestartRequest::Launch launch = RestartRequest::thisProcess();
        QCOMPARE(launch.program, QCoreApplication::applicationFilePath());
        // The first entry of arguments() is the program itself. Leaving it in would pass it to the
        // new process a second time, as an ordinary argument.
        QCOMPARE(launch.arguments, QCoreApplication::arguments().mid(1));
        QCOMPARE(launch.workingDirectory, QDir::currentPath());
    }

    // The new process starts with the same arguments and working directory, and can listen on
    // the share port at once because the old process has closed it first.
    void newProcessGetsTheSharePort()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const quint16 port = useFreeSharePort();
        ShareGuard share;
        QVERIFY(SettingsTestTools::isolate(share, dir.path()));
        QVERIFY(share.start());
        QCOMPARE(share.listeningPort(), port);

        const QString report = dir.filePath(QStringLiteral("report.txt"));
        RestartRequest::Launch launch;
        launch.program = QStringLiteral(QV_RESTART_PROBE);
        // The space and the non-ASCII letter show that each argument arrives whole and is neither
        // split nor re-encoded on the way.
        launch.arguments = QStringList{QString::number(port), report, QStringLiteral("--flag"),
                                       QStringLiteral("two words \u00e4")};
        launch.workingDirectory = dir.path();
        QString error;
        QVERIFY2(RestartRequest::start(launch, share, &error), qPrintable(error));

        // start() returns without waiting for the probe's report, so the test gives it up to 20
        // seconds while events go on being handled.
        QVERIFY(QTest::qWaitFor([&report] { return QFile::exists(report); }, 20000));
        const QStringList lines = readReport(report);
        // The probe could take the port, so the server had let go of it in time.
        QCOMPARE(lines.value(0), QStringLiteral("listened"));
        // Compared in canonical form because the temporary folder may be reached through a
        // symbolic link, and the process may report the resolved path.
        QCOMPARE(QDir(lines.value(1)).canonicalPath(), QDir(dir.path()).canonicalPath());
        QCOMPARE(lines.mid(2), launch.arguments);
        // After a successful start the old process leaves the port alone; listening again would
        // compete with the new one.
        QVERIFY(!share.isListening());
    }

    // The server is never started here. The restart must work all the same and must not send
    // changed() for a server that was already off.
    void withoutSharingNothingIsStopped()
    {
        QTemporaryDir dir;
        const quint16 port = useFreeSharePort();
        ShareGuard share;
        QVERIFY(SettingsTestTools::isolate(share, dir.path()));
        // Created after isolate(), so only signals from the restart itself are counted.
        QSignalSpy changed(&share, &ShareGuard::changed);
        const QString report = dir.filePath(QStringLiteral("report.txt"));
        RestartRequest::Launch launch{QStringLiteral(QV_RESTART_PROBE), {QString::number(port), report}, dir.path()};
        // Also covers a caller that passes no place for the error text.
        QVERIFY(RestartRequest::start(launch, share, nullptr));
        QVERIFY(QTest::qWaitFor([&report] { return QFile::exists(report); }, 20000));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!share.isListening());
    }

    void failedStart_data()
    {
        QTest::addColumn<QString>("program"); // below the temporary folder unless empty
        QTest::addColumn<bool>("makeFile");
        QTest::newRow("missing program file") << "gone/quorvantel-studio" << false;
        QTest::newRow("not executable") << "plain.txt" << true;
        // Resolves to the temporary folder itself, which exists but cannot be run as a program.
        QTest::newRow("a folder") << "." << false;
        QTest::newRow("no program") << "" << false;
    }
    // The restart reports why it failed and leaves sharing as it was, so the application stays
    // open and usable.
    void failedStart()
    {
        QFETCH(QString, program);
        QFETCH(bool, makeFile);
        QTemporaryDir dir;
        // filePath() with an empty name would give the folder, and the "no program" row would then
        // repeat the "a folder" row.
        const QString path = program.isEmpty() ? QString() : dir.filePath(program);
        if (makeFile) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The content would do for a script, but the file gets no execute permission, so the
            // permission is what stops it.
            f.write("#!/bin/sh\n");
        }
        const quint16 port = useFreeSharePort();
        ShareGuard share;
        QVERIFY(SettingsTestTools::isolate(share, dir.path()));
        QVERIFY(share.start());
        // Kept for the comparison below: a failed restart has to leave the share code as it was,
        // not just the port.
        const QString code = share.code();

        QString error;
        QVERIFY(!RestartRequest::start({path, {QStringLiteral("x")}, dir.path()}, share, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(share.isListening());
        QCOMPARE(share.listeningPort(), port);
        QCOMPARE(share.code(), code);
        // The reason from start() must reach the text shown to the user.
        QVERIFY(RestartRequest::failedText(error).contains(error));
    }

    // The file is there but the system refuses to run it: the start itself fails, and sharing,
    // switched off for it, comes back on the same port.
    void execRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken"));
        {
            // The file has to be closed before the start, hence the block: a program still open
            // for writing can be refused for that reason alone, whatever it contains.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(64, '\x7f')); // no script line, no executable format
            // With the execute permission set, a check of permissions finds nothing wrong, and
            // only running the file shows that it is no program.
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        const quint16 port = useFreeSharePort();
        ShareGuard share;
        QVERIFY(SettingsTestTools::isolate(share, dir.path()));
        QVERIFY(share.start());
        QString error;
        QVERIFY(!RestartRequest::start({path, {}, dir.path()}, share, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(share.isListening());
        QCOMPARE(share.listeningPort(), port);
    }

    // Pins the exact wording of the boxes, so a change to one of these texts has to be made here
    // as well.
    void texts()
    {
        QCOMPARE(RestartRequest::questionTitle(), QStringLiteral("Restart needed"));
        QCOMPARE(RestartRequest::questionText(),
                 QStringLiteral("The app must restart to change the language. Running generations are not affected."));
        QCOMPARE(RestartRequest::busyTitle(), QStringLiteral("Generation is running"));
        QCOMPARE(RestartRequest::busyText(), QStringLiteral("A profile is still generating. Stop it before closing the app."));
    }
};

QV_TEST_MAIN(TestRestartRequest)
#include "tst_RestartRequest.moc"
