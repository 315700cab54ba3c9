/*
 * Generates a main() that isolates the process, builds and names the application object, and runs
 * one test object through QTest::qExec, whose result becomes the exit code. The order matters: the
 * environment is changed before the application object exists, because Qt reads the platform and
 * locale variables while constructing it. The test object comes last, so its members may rely on a
 * live application instance.
 */
#pragma once

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QTest>

// Like QTEST_GUILESS_MAIN / QTEST_MAIN, with the isolated test environment set up first.
#define QV_TEST_GUILESS_MAIN(TestObject)                                                                    \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        TestEnvironment::setUp();                                                                            \
        QCoreApplication app(argc, argv);                                                                    \
        app.setOrganizationName(QStringLiteral("Quorvantel"));                                               \
        app.setApplicationName(QStringLiteral("Quorvantel"));                                                \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

#ifdef QT_WIDGETS_LIB
#include <QApplication>
// Exists only where Qt Widgets is compiled in, since it needs QApplication; a test without widgets
// takes the guiless macro. QApplication loads a platform plugin, and setUp() makes that the
// offscreen one unless QT_QPA_PLATFORM is already set, so by default no display is needed.
#define QV_TEST_MAIN(TestObject)                                                                            \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        TestEnvironment::setUp();                                                                            \
        QApplication app(argc, argv);                                                                        \
        app.setOrganizationName(QStringLiteral("Quorvantel"));                                               \
        app.setApplicationName(QStringLiteral("Quorvantel"));                                                \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
#endif
