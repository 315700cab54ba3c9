/*
 * Carries out what the restart flow asks of the main window: questions, page states, saving and
 * the final close. It keeps no state of its own between calls and reads pages and store afresh
 * through the window pointer, which is used unchecked and must therefore outlive this object.
 */
#include "app/WindowRestartHost.h"

#include "app/MainWindow.h"
#include "app/PageStack.h"
#include "model/AppSettings.h"
#include "page/ProfilePage.h"
#include "widgets/AppBox.h"

#include <QPointer>
#include <QPushButton>

WindowRestartHost::WindowRestartHost(MainWindow *window, std::function<void()> close)
    : m_window(window)
    , m_close(std::move(close))
{
}

bool WindowRestartHost::confirmRestart()
{
    return AppBox::question(m_window, RestartRequest::questionTitle(), RestartRequest::questionText(),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
           == QMessageBox::Yes;
}

QList<RestartRequest::Activity> WindowRestartHost::activities()
{
    QList<RestartRequest::Activity> out;
    for (ProfilePage *p : m_window->pageStack()->pages()) {
        RestartRequest::Activity a;
        a.runState = p->runState();
        a.queued = p->isQueued();
        out << a;
    }
    return out;
}

bool WindowRestartHost::saveAll()
{
    // Every page saves before the store is written, so that the file is not written ahead of a
    // page's last changes.
    for (ProfilePage *p : m_window->pageStack()->pages())
        p->saveNow();
    const bool saved = m_window->profileStore().save();
    // The geometry is stored even when the store could not be saved; the result speaks for the
    // store alone.
    AppSettings::instance().setWindowGeometry(m_window->saveGeometry());
    return saved;
}

bool WindowRestartHost::ask(CloseDecision::Box box)
{
    const CloseDecision::Purpose purpose = CloseDecision::Purpose::Restart;
    // Busy leaves nothing to choose: the box only informs, and the answer is always no.
    if (box == CloseDecision::Box::Busy) {
        AppBox::warning(m_window, CloseDecision::title(purpose, box), CloseDecision::text(purpose, box, QString()));
        return false;
    }
    // exec() runs an event loop in which the window, and with it this child box, can be destroyed.
    // The guarded pointer turns null then, which counts as a refusal.
    QPointer<AppBox> question = new AppBox(
        QMessageBox::Warning, CloseDecision::title(purpose, box),
        CloseDecision::text(purpose, box, CloseDecision::saveErrorOf(m_window->profileStore())), QMessageBox::NoButton,
        m_window);
    QPushButton *proceed = question->addButton(CloseDecision::proceedButton(purpose, box), QMessageBox::AcceptRole);
    QPushButton *cancel = question->addButton(CloseDecision::cancelButton(), QMessageBox::RejectRole);
    // Losing changes is never the default.
    question->setDefaultButton(cancel);
    question->exec();
    if (!question)
        return false;
    // Any other way out of the box, such as Escape, is a no. The comparison must come before the
    // delete, which takes the buttons along.
    const bool accepted = question->clickedButton() == proceed;
    delete question;
    return accepted;
}

void WindowRestartHost::warn(const QString &title, const QString &text)
{
    AppBox::warning(m_window, title, text);
}

void WindowRestartHost::closeForRestart()
{
    // Needs a callable function from the constructor; calling an empty std::function throws.
    m_close();
}
