/*
 * Runs the start-up steps one by one against the real application object and reads the result back
 * from Qt, Theme, the file system or the returned window. Several steps take their input from the
 * AppSettings singleton, so those tests store a value first and call the StartUp step afterwards.
 * The splash is not handed to the build callback, so the splash tests look it up among the
 * top-level widgets while buildBehindSplash is still running. Settings are reset before each test,
 * but the theme is process-wide and keeps what the last applyLook() set.
 */
#include "app/MainWindow.h"
#include "app/StartUp.h"
#include "model/AppSettings.h"
#include "support/TestMain.h"
#include "widgets/SplashScreen.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>

// Lets a ThemeMode sit in a QVariant, which is how the data table hands the mode column to QFETCH.
Q_DECLARE_METATYPE(ThemeMode)

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Null means that no splash exists, so the same lookup also proves deletion. A splash that is
// merely hidden would still be found, because topLevelWidgets() lists hidden windows too.
SplashScreen *splashShown()
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (auto *splash = qobject_cast<SplashScreen *>(w))
            return splash;
    }
    return nullptr;
}

// Any value of how other than "key" is treated as a click.
void endBy(const QString &how, QWidget *splash)
{
    if (how == QLatin1String("key"))
        QTest::keyClick(splash, Qt::Key_Space);
    else
        QTest::mouseClick(splash, Qt::LeftButton, {}, splash->rect().center());
}
} // namespace

class TestStartUp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before each data row as well, so a theme or folder stored by one row
    // cannot leak into the next.
    void init() { AppSettings::instance().resetForTests(); }

    void namesTheApplication()
    {
        StartUp::nameApplication(*qApp);
        QCOMPARE(QCoreApplication::organizationName(), s("Quorvantel"));
        QCOMPARE(QCoreApplication::applicationName(), s("Quorvantel"));
        QCOMPARE(QCoreApplication::applicationVersion(), s("1.0.0"));
        QCOMPARE(QGuiApplication::desktopFileName(), s("quorvantel-studio"));
        QVERIFY(!QApplication::windowIcon().isNull());
        // The install rules put this picture into the icon theme's 256x256 folder.
        QCOMPARE(QImage(s(":/appicon.png")).size(), QSize(256, 256));
        QCOMPARE(QApplication::style()->name().toLower(), s("fusion"));
    }

    // Only the word "light" selects the light mode, whatever its case; an empty or unknown value
    // such as "sepia" falls back to dark.
    void startsInTheStoredMode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("light") << s("light") << ThemeMode::Light;
        QTest::newRow("capitals") << s("LIGHT") << ThemeMode::Light;
        QTest::newRow("dark") << s("dark") << ThemeMode::Dark;
        QTest::newRow("empty") << QString() << ThemeMode::Dark;
        QTest::newRow("anything else") << s("sepia") << ThemeMode::Dark;
    }
    void startsInTheStoredMode()
    {
        QFETCH(QString, stored);
        QFETCH(ThemeMode, mode);
        AppSettings::instance().setStartupTheme(stored);
        StartUp::applyLook();
        QCOMPARE(Theme::current(), mode);
    }

    // An unreadable stored colour leaves the built-in one in force.
    void unreadableColoursMeanNoOverride()
    {
        AppSettings::instance().setBaseColor(AppSettings::kLightMode, QString());
        AppSettings::instance().setAccentColor(AppSettings::kLightMode, s("not a colour"));
        AppSettings::instance().setStartupTheme(s("light"));
        StartUp::applyLook();
        QVERIFY(!Theme::baseColor(ThemeMode::Light).isValid());
        QVERIFY(!Theme::accentOverride(ThemeMode::Light).isValid());
        // The same setting now holds a readable colour, so a repeated applyLook() has to read the
        // settings again and replace the missing override.
        AppSettings::instance().setAccentColor(AppSettings::kLightMode, s("#336699"));
        StartUp::applyLook();
        QCOMPARE(Theme::accentOverride(ThemeMode::Light), QColor(s("#336699")));
    }

    void makesTheWorkflowsFolder()
    {
        QTemporaryDir dir;
        // Neither a nor a/b exists yet, so the step has to make the parent folders too.
        const QString folder = dir.filePath(s("a/b/Workflows"));
        AppSettings::instance().setWorkflowsFolder(folder);
        StartUp::createWorkflowsFolder();
        QVERIFY(QFileInfo(folder).isDir());
        // A folder that cannot be made (a file is in the way) does not stop the start.
        QFile blocker(dir.filePath(s("file")));
        // Opening for writing creates the file. The next folder path then runs through a regular
        // file, so making the directory must fail.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppSettings::instance().setWorkflowsFolder(dir.filePath(s("file/Workflows")));
        StartUp::createWorkflowsFolder();
        QVERIFY(!QFileInfo(dir.filePath(s("file/Workflows"))).exists());
    }

    // The window is built while the splash stands; the start goes on however the splash ends,
    // also when the key press or click came before the wait began.
    void theSplashEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("beforeTheWait");
        QTest::newRow("key while building") << s("key") << true;
        QTest::newRow("click while building") << s("click") << true;
        QTest::newRow("key while waiting") << s("key") << false;
        QTest::newRow("click while waiting") << s("click") << false;
    }
    void theSplashEnds()
    {
        QFETCH(QString, how);
        QFETCH(bool, beforeTheWait);
        bool built = false;
        bool splashStood = false;
        // The lambda captures locals by reference, which holds because it runs before
        // buildBehindSplash() returns. Its findings go into flags, since a failing QVERIFY inside
        // a lambda would leave only the lambda and not the test.
        StartUp::buildBehindSplash([&] {
            SplashScreen *splash = splashShown();
            splashStood = splash && splash->isVisible() && !splash->isClosing();
            built = true;
            if (!splash)
                return;
            // Input sent here arrives before the callback returns. The zero timer in the other
            // branch needs a running event loop, so it fires after the build is over.
            if (beforeTheWait)
                endBy(how, splash);
            else
                QTimer::singleShot(0, splash, [how, splash] { endBy(how, splash); });
        });
        QVERIFY(built);
        QVERIFY(splashStood);
        QVERIFY(!splashShown()); // deleted before the window shows
    }

    void theSplashPlaysToItsEnd()
    {
        // QPointer turns null when the splash is deleted, so found has to remember separately that
        // there was one.
        QPointer<SplashScreen> seen;
        bool found = false;
        int ends = 0;
        StartUp::buildBehindSplash([&] {
            seen = splashShown();
            found = seen;
            if (seen)
                connect(seen, &SplashScreen::finished, this, [&ends] { ++ends; });
        });
        QVERIFY(found);
        QCOMPARE(ends, 1);
        QVERIFY(seen.isNull());
    }

    void theWindowHasTheApplicationsTitle()
    {
        // The unique_ptr is the sole owner, so the window must have no parent that would delete it
        // a second time. It comes back hidden, which leaves showing it to the caller.
        const std::unique_ptr<MainWindow> window = StartUp::makeMainWindow();
        QVERIFY(window);
        QVERIFY(!window->parent());
        QCOMPARE(window->windowTitle(), s("Quorvantel"));
        QCOMPARE(window->size(), QSize(1320, 820));
        QCOMPARE(window->minimumSize(), QSize(980, 640));
        QVERIFY(window->isHidden());
    }
};

QV_TEST_MAIN(TestStartUp)
#include "tst_StartUp.moc"
