#include "app/RestartFlow.h"
#include "app/SettingsTestTools.h"
#include "comfy/ShareGuard.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>

#include <optional>

Q_DECLARE_METATYPE(RestartRequest::Activity)
Q_DECLARE_METATYPE(RestartFlow::Outcome)

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The window's side of the restart, answered by the test; every call is written down in order.
class Window : public RestartFlow::Host
{
public:
    bool yes = true;
    QList<RestartRequest::Activity> pages{{}};
    // What the pages report once the first box has been answered.
    std::optional<QList<RestartRequest::Activity>> pagesLater;
    bool saves = true;
    bool goOn = false;
    const RestartFlow *flow = nullptr;
    bool restartingWhenClosed = false;
    QStringList calls;

    bool confirmRestart() override
    {
        calls << s("question");
        return yes;
    }
    QList<RestartRequest::Activity> activities() override
    {
        calls << s("activities");
        return pages;
    }
    bool saveAll() override
    {
        calls << s("save");
        return saves;
    }
    bool ask(CloseDecision::Box box) override
    {
        calls << s("ask %1").arg(int(box));
        if (pagesLater)
            pages = *pagesLater;
        return goOn;
    }
    void warn(const QString &title, const QString &text) override { calls << title + s(": ") + text; }
    void closeForRestart() override
    {
        calls << s("close");
        restartingWhenClosed = flow && flow->isRestarting();
    }
};

RestartRequest::Activity page(ComfyRunner::State state, bool queued = false)
{
    RestartRequest::Activity a;
    a.runState = state;
    a.queued = queued;
    return a;
}

quint16 useFreeSharePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QSettings(s("Quorvantel"), s("Quorvantel")).setValue(s("share/port"), port);
    return port;
}
} // namespace

// The restart after a change of language, from the question to the close, with a stand-in for
// the application as the new process.
class TestRestartFlow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    ShareGuard share;
    quint16 port = 0;

    RestartRequest::Launch probe(const QString &report) const
    {
        return {s(QV_RESTART_PROBE), {QString::number(port), report, s("--same")}, dir.path()};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(SettingsTestTools::isolate(share, dir.path()));
    }
    void init()
    {
        port = useFreeSharePort();
        share.stop();
        QVERIFY(share.start());
        QCOMPARE(share.listeningPort(), port);
    }

    void refused_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QList<RestartRequest::Activity>>("pages");
        QTest::addColumn<bool>("saves");
        QTest::addColumn<RestartFlow::Outcome>("outcome");
        QTest::addColumn<QStringList>("calls");

        const QList<RestartRequest::Activity> idle{page(ComfyRunner::Idle), page(ComfyRunner::Idle)};
        QTest::newRow("No") << false << idle << true << RestartFlow::Outcome::Declined << QStringList{s("question")};
        for (const auto &[name, busy] :
             {std::pair{"running", page(ComfyRunner::Running)}, std::pair{"paused", page(ComfyRunner::Paused)},
              std::pair{"waiting for its PCs", page(ComfyRunner::Idle, true)}}) {
            QTest::newRow(name) << true << QList<RestartRequest::Activity>{page(ComfyRunner::Idle), busy} << true
                                << RestartFlow::Outcome::Busy
                                << QStringList{s("question"), s("activities"),
                                               s("ask %1").arg(int(CloseDecision::Box::Busy))};
        }
        QTest::newRow("profiles file not written, kept open")
            << true << idle << false << RestartFlow::Outcome::Cancelled
            << QStringList{s("question"), s("activities"), s("save"),
                           s("ask %1").arg(int(CloseDecision::Box::Unsaved))};
    }

    // Nothing is saved while a profile is busy, and nothing starts or closes unless the user
    // goes on: sharing stays on.
    void refused()
    {
        QFETCH(bool, yes);
        QFETCH(QList<RestartRequest::Activity>, pages);
        QFETCH(bool, saves);
        const QString report = dir.filePath(s("refused.txt"));
        Window window;
        window.yes = yes;
        window.pages = pages;
        window.saves = saves;
        RestartFlow flow(window, share);
        flow.setLaunch(probe(report));
        QTEST(flow.run(), "outcome");
        QTEST(window.calls, "calls");
        QVERIFY(!flow.isRestarting());
        // The restart switches sharing off just before it starts the new process.
        QVERIFY(share.isListening());
    }

    // A run that starts while the box about the unwritten profiles file is open stops the restart.
    void busyAfterTheBox()
    {
        Window window;
        window.saves = false;
        window.goOn = true;
        window.pagesLater = QList<RestartRequest::Activity>{page(ComfyRunner::Running)};
        RestartFlow flow(window, share);
        flow.setLaunch(probe(dir.filePath(s("late.txt"))));
        QCOMPARE(flow.run(), RestartFlow::Outcome::Busy);
        QCOMPARE(window.calls.last(), s("ask %1").arg(int(CloseDecision::Box::Busy)));
        QVERIFY(!window.calls.contains(s("close")));
        QVERIFY(share.isListening());
    }

    // The new process could not start: the app stays open with a warning that says why, and
    // sharing goes on on its port.
    void failedStartKeepsTheAppOpen()
    {
        Window window;
        RestartFlow flow(window, share);
        flow.setLaunch({dir.filePath(s("gone/quorvantel-studio")), {}, dir.path()});
        QCOMPARE(flow.run(), RestartFlow::Outcome::Failed);
        QCOMPARE(window.calls.mid(0, 3), (QStringList{s("question"), s("activities"), s("save")}));
        QCOMPARE(window.calls.size(), 4);
        QVERIFY2(window.calls.at(3).startsWith(s("Restart needed: The app could not restart: ")),
                 qPrintable(window.calls.at(3)));
        QVERIFY(!flow.isRestarting());
        QVERIFY(share.isListening());
        QCOMPARE(share.listeningPort(), port);
    }

    // Saved, then the new process starts with the same arguments on a free share port, then the
    // window closes without asking.
    void restarts_data()
    {
        QTest::addColumn<bool>("saves");
        QTest::newRow("saved") << true;
        QTest::newRow("profiles file not written, restarted anyway") << false;
    }
    void restarts()
    {
        QFETCH(bool, saves);
        const QString report = dir.filePath(s("restarted-%1.txt").arg(saves));
        Window window;
        window.saves = saves;
        window.goOn = true;
        RestartFlow flow(window, share);
        window.flow = &flow;
        flow.setLaunch(probe(report));
        QCOMPARE(flow.run(), RestartFlow::Outcome::Restarting);
        QStringList expected{s("question"), s("activities"), s("save")};
        if (!saves)
            expected << s("ask %1").arg(int(CloseDecision::Box::Unsaved)) << s("activities");
        expected << s("close");
        QCOMPARE(window.calls, expected);
        QVERIFY(window.restartingWhenClosed);
        QVERIFY(QTest::qWaitFor([&report] { return QFile::exists(report); }, 20000));
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), s("listened"));
        QCOMPARE(lines.mid(2), (QStringList{QString::number(port), report, s("--same")}));
        QVERIFY(!share.isListening());
    }
};

QV_TEST_MAIN(TestRestartFlow)
#include "tst_RestartFlow.moc"
