#include "app/StartUp.h"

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

int qMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    StartUp::nameApplication(app);
    StartUp::installLanguage();
    StartUp::createWorkflowsFolder();
    StartUp::applyLook();

    std::unique_ptr<QWidget> window;
    const auto build = [&window] { window = StartUp::makeMainWindow(); };
    if (AppSettings::instance().splashEnabled())
        StartUp::buildBehindSplash(build);
    else
        build();

    if (AppSettings::instance().startFullScreen())
        window->showFullScreen();
    else
        window->show();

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
    QObject::connect(splash.get(), &SplashScreen::finished, &wait, [&finished, &wait] {
        finished = true;
        wait.quit();
    });
    splash->start();
    QCoreApplication::processEvents();
    build();
    if (!finished)
        wait.exec();
}

std::unique_ptr<QWidget> StartUp::makeMainWindow()
{
    // A bare top-level window with the application's title and the main window's size; the
    // main window with its profiles takes this step's place.
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Quorvantel"));
    window->resize(1320, 820);
    window->setMinimumSize(980, 640);
    return window;
}
