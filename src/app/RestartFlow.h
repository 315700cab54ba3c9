#pragma once

#include "app/CloseDecision.h"
#include "app/RestartRequest.h"

#include <QList>
#include <QString>

class ShareGuard;

// The restart after a change of language, in order: the question, the refusal while a profile
// is busy, saving, the start of the new process and the close. A restart that cannot start the
// new process keeps the application open and says why. The window does the asking, saving and
// closing through Host.
class RestartFlow
{
public:
    class Host
    {
    public:
        virtual ~Host() = default;
        // "Restart needed": true for Yes.
        virtual bool confirmRestart() = 0;
        // Every profile as its page reports it now.
        virtual QList<RestartRequest::Activity> activities() = 0;
        // Every page's scenes, the profiles file and the window geometry; false when the
        // profiles file was not written.
        virtual bool saveAll() = 0;
        // Shows `box` of the restart; true when its go-on button was chosen.
        virtual bool ask(CloseDecision::Box box) = 0;
        virtual void warn(const QString &title, const QString &text) = 0;
        // Closes the window without asking and ends the event loop.
        virtual void closeForRestart() = 0;
    };

    enum class Outcome {
        Declined,   // No to the question; the language applies at the next start
        Busy,       // a profile runs, is paused or waits for its PCs: nothing saved or started
        Cancelled,  // the profiles file was not written and the user kept the app open
        Failed,     // the new process did not start; the app stays open with a warning
        Restarting, // the new process started and the window is closing
    };

    RestartFlow(Host &host, ShareGuard &share);

    // The process to start; this process's program, arguments and folder unless a test says so.
    void setLaunch(const RestartRequest::Launch &launch) { m_launch = launch; }

    Outcome run();
    // Set from just before the new process starts until it failed to start: the window's close
    // handling then closes without asking or saving.
    bool isRestarting() const { return m_restarting; }

private:
    Host &m_host;
    ShareGuard &m_share;
    RestartRequest::Launch m_launch;
    bool m_restarting = false;
};
