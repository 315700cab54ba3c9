#pragma once

#include "app/PageReading.h"
#include "app/ProfileStatus.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>

// The header's reading of the project pages, every 400 ms: which profile the status strip
// follows, each profile's sidebar dot, the strip's texts and whether the logo runs. It holds the
// blink phase and nothing else; the window reads the pages into PageReading copies, calls tick()
// and shows the result.
class HeaderSummary
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // What the status strip shows.
    struct Strip
    {
        QString text;              // "Ready", "Ready  ·  <name>" or "Generating  ·  <name>"
        bool showProgress = false; // the bar and the count are shown only while a profile generates
        double share = 0;          // filled share of the bar, 0..1
        QString countText;         // "<done + failed> / <total> scenes", maybe "  ·  done around <eta>"
    };

    struct Result
    {
        QString activeProfileId; // the profile the strip follows; empty when nothing generates
        bool blinkOn = false;
        QHash<QString, ProfileStatus> statuses; // by profile id, one per page read
        Strip strip;

        bool logoRunning() const { return !activeProfileId.isEmpty(); }
        // The dot of a row; false when no page was read for the id (the row keeps its look).
        bool statusFor(const QString &profileId, ProfileStatus *status) const;
    };

    // One tick: inverts the blink phase, then works everything out. `pages` may come in any
    // order. `currentName` is the name of the profile whose row is current, empty when no row is
    // current or the store does not know its profile.
    Result tick(const QList<PageReading> &pages, const QString &currentName);

    bool blinkPhase() const { return m_blinkPhase; }

    static ProfileStatus statusOf(const PageReading &page);
    // The page the strip follows: of the pages that generate (running, not queued), the one whose
    // profile id sorts first as text. Null when none does.
    static const PageReading *activePage(const QList<PageReading> &pages);
    static Strip stripFor(const PageReading *active, const QString &currentName);

private:
    bool m_blinkPhase = false;
};
