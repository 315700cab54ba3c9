/*
 * Turns the page readings into one result per tick: a status per page, the page the strip follows
 * and the strip's texts. tick() feeds the page found by activePage() to stripFor() and alone
 * changes the blink phase; the static functions depend on their arguments only. The result holds
 * copies of the id and texts, so it does not point into the page list.
 */
#include "app/HeaderSummary.h"

#include <algorithm>

bool HeaderSummary::Result::statusFor(const QString &profileId, ProfileStatus *status) const
{
    const auto it = statuses.constFind(profileId);
    if (it == statuses.constEnd())
        return false;
    *status = it.value();
    return true;
}

HeaderSummary::Result HeaderSummary::tick(const QList<PageReading> &pages, const QString &currentName)
{
    m_blinkPhase = !m_blinkPhase;
    Result result;
    result.blinkOn = m_blinkPhase;
    for (const PageReading &page : pages)
        result.statuses.insert(page.profileId, statusOf(page));
    const PageReading *active = activePage(pages);
    if (active)
        result.activeProfileId = active->profileId;
    result.strip = stripFor(active, currentName);
    return result;
}

ProfileStatus HeaderSummary::statusOf(const PageReading &page)
{
    // The first match wins: a queued page with failed = 2 is ErrorActive, the same counts at rest
    // give Error. Done needs total above 0, so an empty project at rest is Idle.
    const bool failures = page.failed > 0;
    // Waiting for PCs and a paused run look alike; a running one blinks.
    if (page.queued || page.runState == ComfyRunner::Paused)
        return failures ? ProfileStatus::ErrorActive : ProfileStatus::Paused;
    if (page.runState == ComfyRunner::Running)
        return failures ? ProfileStatus::ErrorActive : ProfileStatus::Running;
    if (failures)
        return ProfileStatus::Error;
    if (page.total > 0 && page.done >= page.total)
        return ProfileStatus::Done;
    return ProfileStatus::Idle;
}

const PageReading *HeaderSummary::activePage(const QList<PageReading> &pages)
{
    const PageReading *best = nullptr;
    for (const PageReading &page : pages) {
        if (page.queued || page.runState != ComfyRunner::Running)
            continue;
        // Picking the smallest id keeps the strip on one page however the list is ordered.
        if (!best || page.profileId < best->profileId)
            best = &page;
    }
    return best;
}

HeaderSummary::Strip HeaderSummary::stripFor(const PageReading *active, const QString &currentName)
{
    Strip strip;
    if (!active) {
        strip.text = currentName.isEmpty() ? tr("Ready") : tr("Ready  ·  %1").arg(currentName);
        return strip;
    }
    // Failed scenes count as handled: done 3, failed 1, total 10 gives "4 / 10 scenes" and share
    // 0.4.
    const int shown = active->done + active->failed;
    strip.countText = tr("%1 / %2 scenes").arg(QString::number(shown), QString::number(active->total));
    if (!active->etaText.isEmpty() && active->etaText != QLatin1String("-"))
        strip.countText += tr("  ·  done around %1").arg(active->etaText);
    strip.share = active->total > 0 ? std::clamp(double(shown) / double(active->total), 0.0, 1.0) : 0.0;
    strip.text = tr("Generating  ·  %1").arg(active->name);
    strip.showProgress = true;
    return strip;
}
