#pragma once

#include <functional>
#include <memory>

class MainWindow;
class QApplication;

// The program's entry, called with the process arguments by the platform's main: prepares the
// application object, the interface language, the workflows folder and the look of both colour
// modes, builds the window behind the start-up splash, shows it and runs the event loop. Returns
// the loop's exit code. The program reads no option of its own; the arguments only reach Qt.
int qMain(int argc, char **argv);

// The steps of the start, each in its own function so that qMain reads as the start order.
// Every choice comes from AppSettings; nothing is written during the start.
class StartUp
{
public:
    static constexpr const char *kVersion = "1.0.0";

    // Organisation and application name (the settings store's scope: before anything opens a
    // settings object), window icon, version and style.
    static void nameApplication(QApplication &app);
    // The stored interface language; an unknown code leaves the interface in English.
    static void installLanguage();
    // Makes the workflows folder with its missing parents; a failure is ignored.
    static void createWorkflowsFolder();
    // Both modes' stored looks into Theme, then the start-up mode, before any window is built.
    static void applyLook();

    // Shows the splash and lets it paint once, runs `build` (which processes no events, so the
    // splash stands still meanwhile), then waits until the splash has played to its end or was
    // skipped by a key press or click, also one that came before the wait. The splash is gone
    // when this returns.
    static void buildBehindSplash(const std::function<void()> &build);

    // The main window, built without a parent: the store loaded, one page per profile, the last
    // profile selected and the geometry restored.
    static std::unique_ptr<MainWindow> makeMainWindow();
    // Shows the window as the settings ask, and 400 ms later its first-start step.
    static void showMainWindow(MainWindow &window);

private:
    StartUp() = delete;
};
