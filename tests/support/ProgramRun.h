#pragma once

// Widget tests only (like ModalAnswerer.h): starts the whole program through qMain, which makes
// its own application object, with a script queued into its event loop. The test program has no
// application object of its own; QV_PROGRAM_TEST_MAIN gives it the isolated test environment.
//
//     const int code = ProgramRun::run([] { ...before the window: settings, servers... },
//                                      [] { ...inside the event loop; ends the program... });
#include "app/MainWindow.h"
#include "app/StartUp.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>

#include <functional>

class ProgramRun
{
public:
    // `before` runs inside the constructor of qMain's application object, before the names, the
    // look and the window; `script` runs once the event loop has started. A script that fails
    // ends the program at once with code 99, whatever is open.
    static int run(const std::function<void()> &before, const std::function<void()> &script)
    {
        atStart() = [before, script] {
            if (before)
                before();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [script] {
                    script();
                    if (QTest::currentTestFailed())
                        QCoreApplication::exit(99);
                },
                Qt::QueuedConnection);
        };
        static char name[] = "quorvantel-studio";
        char *argv[] = {name, nullptr};
        int argc = 1;
        return qMain(argc, argv);
    }

    static MainWindow *mainWindow()
    {
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            if (auto *m = qobject_cast<MainWindow *>(w))
                return m;
        }
        return nullptr;
    }

    // Registered once by QV_PROGRAM_TEST_MAIN, before any application object exists.
    static void callAtStart()
    {
        if (!atStart())
            return;
        const std::function<void()> f = std::move(atStart());
        atStart() = nullptr;
        f();
    }

private:
    static std::function<void()> &atStart()
    {
        static std::function<void()> f;
        return f;
    }
};

// The names qMain gives its application object are set up front as well, so that the settings
// and data paths the test reads between two starts are the program's.
#define QV_PROGRAM_TEST_MAIN(TestObject)                                                                               \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        TestEnvironment::setUp();                                                                                      \
        QCoreApplication::setOrganizationName(QStringLiteral("Quorvantel"));                                           \
        QCoreApplication::setApplicationName(QStringLiteral("Quorvantel"));                                            \
        qAddPreRoutine(ProgramRun::callAtStart);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
