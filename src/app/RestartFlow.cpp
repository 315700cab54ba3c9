/*
 * One pass through run() goes from question to close, and an early return ends it wherever the
 * host or the activities say no.
 */
#include "app/RestartFlow.h"

RestartFlow::RestartFlow(Host &host, ShareGuard &share)
    : m_host(host)
    , m_share(share)
    , m_launch(RestartRequest::thisProcess())
{ }

RestartFlow::Outcome RestartFlow::run()
{
    using Box = CloseDecision::Box;
    const CloseDecision::Purpose purpose = CloseDecision::Purpose::Restart;
    if (!m_host.confirmRestart())
        return Outcome::Declined;
    // Asked after the question: a scheduled run may have started while it was open.
    const bool busy = RestartRequest::anyBusy(m_host.activities());
    // While a profile is busy saveAll() is skipped and saved is simply true.
    const bool saved = busy || m_host.saveAll();
    const Box box = CloseDecision::box(purpose, busy, saved);
    const bool accepted = box != Box::None && m_host.ask(box);
    if (!CloseDecision::proceeds(box, accepted))
        return box == Box::Busy ? Outcome::Busy : Outcome::Cancelled;
    // An open box gives a scheduled run time to start, so the activities are read once more before
    // the point of no return.
    if (box != Box::None && RestartRequest::anyBusy(m_host.activities())) {
        m_host.ask(Box::Busy);
        return Outcome::Busy;
    }

    m_restarting = true;
    QString error;
    if (!RestartRequest::start(m_launch, m_share, &error)) {
        m_restarting = false;
        m_host.warn(RestartRequest::questionTitle(), RestartRequest::failedText(error));
        return Outcome::Failed;
    }
    m_host.closeForRestart();
    return Outcome::Restarting;
}
