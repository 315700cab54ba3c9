#pragma once

#include "app/RestartFlow.h"

#include <functional>

class MainWindow;

// The main window's side of a restart: its boxes, its pages, its store and its geometry.
// `close` closes the window without asking once the new process runs.
class WindowRestartHost : public RestartFlow::Host
{
public:
    WindowRestartHost(MainWindow *window, std::function<void()> close);

    bool confirmRestart() override;
    QList<RestartRequest::Activity> activities() override;
    bool saveAll() override;
    bool ask(CloseDecision::Box box) override;
    void warn(const QString &title, const QString &text) override;
    void closeForRestart() override;

private:
    MainWindow *m_window;
    std::function<void()> m_close;
};
