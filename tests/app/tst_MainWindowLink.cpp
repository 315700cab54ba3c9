// The main window's ComfyUI link, refresh, notices, update notice and settings follow-up, driven
// through its header, its pages and its boxes.
#include "app/ComfyLinkControl.h"
#include "app/SettingsDialog.h"
#include "app/SettingsGeneralTab.h"
#include "app/TrayNotifier.h"
#include "app/UpdateNotice.h"
#include "app/WindowFixture.h"
#include "model/AppSettings.h"
#include "share/ShareTestTools.h"
#include "support/ReservedPort.h"
#include "support/TestMain.h"
#include "widgets/RefreshButton.h"
#include "widgets/Theme.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace WindowTools;

namespace {
// The longest wait for a scan, a connection, a refresh or a notice, in milliseconds. The waits
// that take it return as soon as their condition holds, so a generous limit costs time only when a
// test fails. The plain QTRY_COMPARE calls keep Qt's default of five seconds.
constexpr int kWaitMs = 15000;

// Counts the lines equal to the whole of `line`, not those that merely contain it. The cast gives
// QCOMPARE an int on both sides, since it wants the same type for both.
int count(const QStringList &lines, const QString &line)
{
    return int(lines.count(line));
}
} // namespace

// Each test builds its own WindowFixture, puts in profiles and stored addresses first, and then
// calls show(). Hooks that hang on the window, such as the finder's root, the tray check or the
// link opener, are set after show() and before the action that uses them. AppSettings::instance()
// is one object for all tests, so a test that depends on a stored address sets it itself.
class TestMainWindowLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so they all
    // start from the dark theme.
    void init() { Theme::apply(ThemeMode::Dark); }

    // The Connect button looks for ComfyUI on this PC first; once connected, the pages may run
    // here, and a click disconnects and stops every run on this PC.
    void connectScansThenDisconnectStopsTheRuns()
    {
        WindowFixture f(1, 5000);
        const QString a = f.h.addProfile(s("Harbor"), 2);
        const QString b = f.h.addProfile(s("Forest"), 2);
        // Deliberately not the fake server's address: when the setting later equals the server's
        // url, the scan must have found and stored it.
        AppSettings::instance().setComfyUrl(s("http://127.0.0.1:8188"));
        MainWindow &w = f.show();
        QTemporaryDir root;
        // The finder gets this folder as its system root below, so the scan works from a table
        // that lists just the fake server's port.
        QVERIFY(ShareTestTools::writeListeningTable(root.path(), {f.h.server(0).port()}));
        w.link().finder().setSystemRoot(root.path());
        QPushButton *connect = f.header().connectButton();
        QCOMPARE(connect->text(), s("Connect to ComfyUI"));

        // The click only begins the scan. The caption is compared at once, before events are
        // processed again, while the connected state has to be waited for.
        QTest::mouseClick(connect, Qt::LeftButton);
        QCOMPARE(connect->text(), s("Looking for ComfyUI..."));
        QTRY_COMPARE_WITH_TIMEOUT(w.comfy().state, ComfyUiClient::Connected, kWaitMs);
        QCOMPARE(AppSettings::instance().comfyUrl(), f.h.server(0).url());
        QCOMPARE(connect->text(), s("Disconnect ComfyUI"));
        QCOMPARE(connect->property("state").toString(), s("connected"));
        QVERIFY(f.logLines(b).contains(s("Connected to ComfyUI.")));

        // Only the first profile runs. The second stays idle, which lets the test tell a message
        // for stopped runs from one that goes to idle pages too.
        f.startRun(a);
        QTRY_COMPARE(f.page(a)->runState(), ComfyRunner::Running);
        // The caption and the state property change within the click, but the run winds down
        // later, so only its state is polled.
        QTest::mouseClick(connect, Qt::LeftButton);
        QCOMPARE(connect->text(), s("Connect to ComfyUI"));
        QCOMPARE(connect->property("state").toString(), s("idle"));
        QTRY_COMPARE(f.page(a)->runState(), ComfyRunner::Idle);
        const QString stopped = s("ComfyUI was disconnected: the run is stopped. Connect again and press Continue.");
        // Exactly one line: the page whose run was stopped is told once, and the idle page gets
        // just the plain disconnect line.
        QCOMPARE(count(f.logLines(a), stopped), 1);
        QCOMPARE(count(f.logLines(b), stopped), 0);
        QVERIFY(f.logLines(b).contains(s("Disconnected from ComfyUI.")));
    }

    // Two servers on this PC: the menu under the button offers both; the chosen one is stored.
    void severalServersOfferAMenu()
    {
        WindowFixture f(1);
        f.h.addProfile(s("Harbor"), 1);
        FakeComfyUi other;
        QVERIFY(other.isListening());
        // The stored address is the first server's while the menu choice is the other one, so the
        // last comparison can pass only if the choice replaced it.
        AppSettings::instance().setComfyUrl(f.h.server(0).url());
        MainWindow &w = f.show();
        QTemporaryDir root;
        QVERIFY(ShareTestTools::writeListeningTable(root.path(), {f.h.server(0).port(), other.port()}));
        w.link().finder().setSystemRoot(root.path());

        QStringList offered;
        // Set up before the click, so that the answer is ready when the scan opens the menu. The
        // entries seen there are copied to `offered`.
        chooseInMenu(s("ComfyUI on port %1 (version 0.3.64)").arg(other.port()), &offered);
        QTest::mouseClick(f.header().connectButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.comfy().state, ComfyUiClient::Connected, kWaitMs);
        QCOMPARE(offered.size(), 2);
        QCOMPARE(AppSettings::instance().comfyUrl(), other.url());
    }

    void noServerFoundSaysSo()
    {
        WindowFixture f(1);
        MainWindow &w = f.show();
        QTemporaryDir root;
        // The table lists a port where no ComfyUI answers, so the scan has a candidate to try and
        // must still end with nothing found.
        ReservedPort closed;
        QVERIFY(ShareTestTools::writeListeningTable(root.path(), {closed.port()}));
        w.link().finder().setSystemRoot(root.path());
        // Created before the click, because a spy records only what is emitted after it is
        // attached.
        QSignalSpy scans(&w.link().finder(), &ComfyFinder::finished);
        QTest::mouseClick(f.header().connectButton(), Qt::LeftButton);
        QVERIFY(scans.wait(kWaitMs));
        QCOMPARE(f.header().hintLabel()->text(), s("No ComfyUI found on this PC. Open ComfyUI first."));
        QVERIFY(f.header().hintLabel()->isVisible());
        QCOMPARE(f.header().connectButton()->text(), s("Connect to ComfyUI"));
    }

    // A second click while the refresh holds does nothing.
    void refreshIgnoresAClickWhileItHolds()
    {
        WindowFixture f(1);
        const QString a = f.h.addProfile(s("Harbor"), 1);
        f.show();
        RefreshButton *refresh = f.header().refreshButton();
        const QString done = s("Workflows refreshed.");
        QTest::mouseClick(refresh, Qt::LeftButton);
        QVERIFY(refresh->isSpinning());
        QTest::mouseClick(refresh, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!refresh->isSpinning(), kWaitMs);
        // The log shows that the second click was ignored: another refresh would have added the
        // same line again. Counting after the spinning has ended also catches a line that comes
        // late.
        QCOMPARE(count(f.logLines(a), done), 1);
        // Once the hold is over a click refreshes again.
        QTest::mouseClick(refresh, Qt::LeftButton);
        QVERIFY(refresh->isSpinning());
        QTRY_VERIFY_WITH_TIMEOUT(!refresh->isSpinning(), kWaitMs);
        QCOMPARE(count(f.logLines(a), done), 2);
    }

    // A notice is expected as soon as one of the two conditions holds: the row with neither
    // expects none.
    void noticesFollowTheTrayRules_data()
    {
        QTest::addColumn<bool>("urgent");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<bool>("shown");
        QTest::newRow("looking at the window") << false << false << false;
        QTest::newRow("urgent") << true << false << true;
        QTest::newRow("minimised") << false << true << true;
    }

    // Without a tray the window keeps the notice in its header until the user has seen it.
    void noticesFollowTheTrayRules()
    {
        QFETCH(bool, urgent);
        QFETCH(bool, minimised);
        QFETCH(bool, shown);
        WindowFixture f(1);
        const QString a = f.h.addProfile(s("Harbor"), 1);
        MainWindow &w = f.show();
        // The window system activates windows in its own time. Without this wait the first row
        // could run while the window is not yet in front, and a notice would then be right.
        QTRY_VERIFY(w.isActiveWindow());
        if (minimised) {
            w.showMinimized();
            QTRY_VERIFY(w.isMinimized());
        }
        // Replaces the real check with one that reports no tray, so the result does not depend on
        // the desktop the test runs on.
        w.trayNotifier().setTrayCheck([] { return false; });
        QSignalSpy notices(&w.trayNotifier(), &TrayNotifier::shown);
        // Raises the page's signal directly, so no run has to finish. The count is compared right
        // after it, which requires the notice to be handled within the emit.
        Q_EMIT f.page(a)->notifyRequested(s("Harbor"), s("All scenes finished"), urgent);
        QCOMPARE(notices.count(), shown ? 1 : 0);
        if (!shown) {
            QVERIFY(f.header().hintLabel()->isHidden());
            return;
        }
        QCOMPARE(f.header().hintLabel()->text(), s("Harbor: All scenes finished"));
        // The notice stays until the window has been in front of the user, so in the minimised row
        // the wait below would run out unless the window is brought back.
        if (minimised) {
            w.showNormal();
            w.activateWindow();
        }
        // Eight seconds in front of the user, shrunk by the harness, then the link's own hint again.
        QTRY_VERIFY_WITH_TIMEOUT(f.header().hintLabel()->isHidden(), kWaitMs);
        QVERIFY(f.header().hintLabel()->text().isEmpty());
    }

    void updateNotice()
    {
        WindowFixture f(1);
        MainWindow &w = f.show();
        QList<QUrl> opened;
        // Records the address instead of opening a browser. Returning true reports that the link
        // was opened.
        w.updateNotice().setOpener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        QPushButton *button = f.header().updateButton();
        QVERIFY(button->isHidden());
        w.showUpdate(s("1.4.0"), {s("Faster runs")}, QUrl(s("https://example.org/get")));
        QVERIFY(button->isVisible());
        QCOMPARE(button->text(), s("Update 1.4.0"));

        QStringList seen;
        // Only the first box is recorded. "Later" must open nothing and leave the button in place,
        // as the second click needs it.
        answerBox(s("Later"), &seen);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(seen, (QStringList{s("Update | Version 1.4.0 is available.\n\n- Faster runs")}));
        QVERIFY(opened.isEmpty());
        answerBox(s("Download"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(opened, (QList<QUrl>{QUrl(s("https://example.org/get"))}));
        QVERIFY(button->isVisible());
    }

    void settingsFollowUp_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("answer"); // to the restart question
        // Only beginnings are listed, because the last message goes on with a program path that
        // differs from run to run.
        QTest::addColumn<QStringList>("boxes"); // the beginning of each box seen
        const QString question =
            s("Restart needed | The app must restart to change the language. Running generations are not affected.");
        QTest::newRow("same language") << s("en") << false << QString() << QStringList();
        QTest::newRow("another language, No") << s("de") << false << s("No") << QStringList{question};
        QTest::newRow("another language while a run goes on")
            << s("de") << true << s("Yes")
            << QStringList{question, s("Generation is running | A profile is still generating. Stop it before closing the app.")};
        QTest::newRow("the new process does not start")
            << s("de") << false << s("Yes")
            << QStringList{question, s("Restart needed | The app could not restart: The program file ")};
    }

    // Saved settings: the pages list their workflows again; a new language asks for a restart,
    // which a running profile refuses and a program that cannot start ends with a warning. The
    // window stays open in every case.
    void settingsFollowUp()
    {
        QFETCH(QString, language);
        QFETCH(bool, running);
        QFETCH(QString, answer);
        QFETCH(QStringList, boxes);
        WindowFixture f(1, 5000);
        const QString a = f.h.addProfile(s("Harbor"), 1);
        MainWindow &w = f.show();
        // A restart that goes through starts nothing, and says so.
        w.setRestartLaunch({f.h.folder() + s("/no-such-program"), {}, f.h.folder()});
        if (running) {
            w.startConnect();
            QTRY_COMPARE_WITH_TIMEOUT(w.comfy().state, ComfyUiClient::Connected, kWaitMs);
            f.startRun(a);
            QTRY_COMPARE(f.page(a)->runState(), ComfyRunner::Running);
        }
        QStringList seen;
        // Set up before openSettings(), which opens the dialog this code answers. The variables
        // are captured by reference and outlive that call.
        ModalAnswerer::whenShown([&](QWidget *modal) {
            auto *dialog = qobject_cast<SettingsDialog *>(modal);
            QVERIFY(dialog);
            // The entry is found by its stored code, such as "de", so the test does not depend on
            // the caption shown for the language.
            QComboBox *languages = dialog->generalTab()->languageBox();
            languages->setCurrentIndex(languages->findData(language));
            // "Yes" leads to a second box, a refusal or a warning, so its answer is prepared once
            // the first is done. "No" ends with the question, and an empty answer prepares nothing
            // because no box is expected. All this happens before Save, which brings the question
            // up.
            if (answer == s("Yes"))
                answerBox(answer, &seen, [&] { answerBox(s("OK"), &seen); });
            else if (!answer.isEmpty())
                answerBox(answer, &seen);
            ModalAnswerer::click(modal, s("Save"));
        });
        w.openSettings();
        QTRY_COMPARE(seen.size(), boxes.size());
        for (int i = 0; i < boxes.size(); ++i)
            QVERIFY2(seen.at(i).startsWith(boxes.at(i)), qPrintable(seen.at(i)));
        QVERIFY(!w.isRestarting());
        QVERIFY(w.isVisible());
        // The language is stored in every row, even if the restart was declined, refused or
        // failed.
        QCOMPARE(AppSettings::instance().language(), language);
        if (running) {
            QCOMPARE(f.page(a)->runState(), ComfyRunner::Running);
            f.page(a)->group()->stop();
        }
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included here,
// after the class.
QV_TEST_MAIN(TestMainWindowLink)
#include "tst_MainWindowLink.moc"
