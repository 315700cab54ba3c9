/*
 * Runs the start in a fixed order and hands back the event loop's exit code. The application
 * object comes first, since the later steps and every widget depend on it; language and look are
 * settled next, so that the window is built with them in place. The window is built by one
 * callback, run either behind the splash or directly, and both ways leave the same pointer filled
 * for the steps that follow.
 */
#include "app/StartUp.h"

#include "app/MainWindow.h"
#include "i18n/Translations.h"
#include "model/AppSettings.h"
#include "widgets/SplashScreen.h"
#include "widgets/Theme.h"
#include "widgets/ThemeSettings.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QIcon>
#include <QStyleFactory>
#include <QTimer>

int qMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    StartUp::nameApplication(app);
    StartUp::installLanguage();
    StartUp::createWorkflowsFolder();
    StartUp::applyLook();

    std::unique_ptr<MainWindow> window;
    // Captures the pointer by reference: the splash path takes a callback without a result, so the
    // window is handed over through this variable.
    const auto build = [&window] { window = StartUp::makeMainWindow(); };
    if (AppSettings::instance().splashEnabled())
        StartUp::buildBehindSplash(build);
    else
        build();

    StartUp::showMainWindow(*window);
    const int code = app.exec();
    // The window goes before the application object.
    window.reset();
    return code;
}

void StartUp::nameApplication(QApplication &app)
{
    app.setOrganizationName(QStringLiteral("Quorvantel"));
    app.setApplicationName(QStringLiteral("Quorvantel"));
    // Lets the desktop match the windows with the installed desktop entry and its icon.
    app.setDesktopFileName(QStringLiteral("quorvantel-studio"));
    app.setWindowIcon(QIcon(QStringLiteral(":/appicon.png")));
    app.setApplicationVersion(QString::fromLatin1(kVersion));
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void StartUp::installLanguage()
{
    Translations::install(AppSettings::instance().language());
}

void StartUp::createWorkflowsFolder()
{
    const QString folder = AppSettings::instance().workflowsFolder();
    if (!folder.isEmpty())
        QDir().mkpath(folder);
}

void StartUp::applyLook()
{
    ThemeSettings::load();
    Theme::apply(ThemeSettings::startupMode());
}

void StartUp::buildBehindSplash(const std::function<void()> &build)
{
    auto splash = std::make_unique<SplashScreen>();
    // Armed before anything can end the splash, so that an early key press is not missed.
    bool finished = false;
    QEventLoop wait;
    // The lambda refers to two locals of this function; the loop as context object ends the
    // connection before they go out of scope.
    QObject::connect(splash.get(), &SplashScreen::finished, &wait, [&finished, &wait] {
        finished = true;
        wait.quit();
    });
    splash->start();
    QCoreApplication::processEvents();
    build();
    // quit() has no effect on a loop that is not running yet. If the splash ended during
    // processEvents() or build(), entering the loop now would wait for a signal that has already
    // come.
    if (!finished)
        wait.exec();
}

std::unique_ptr<MainWindow> StartUp::makeMainWindow()
{
    return std::make_unique<MainWindow>(nullptr);
}

void StartUp::showMainWindow(MainWindow &window)
{
    if (AppSettings::instance().startFullScreen())
        window.showFullScreen();
    else
        window.show();
    // With the window as context object, the call is dropped if the window is destroyed within the
    // 400 ms.
    QTimer::singleShot(400, &window, &MainWindow::firstStartPopup);
}
