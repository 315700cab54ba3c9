#pragma once

#include "comfy/RunGroupRecords.h"
#include "page/RunProgress.h"
#include "page/RunView.h"

#include <QCoreApplication>
#include <QString>

// One row of the per-PC list while a run uses more than one PC: what the PC does, as rich text
// with the links the user may follow (try again, take the scene elsewhere, take the PC out), and
// how its bar looks. Names are escaped in the text and percent-encoded in the links.
class PcRowText
{
    Q_DECLARE_TR_FUNCTIONS(ProfilePage)

public:
    struct Row
    {
        QString text;
        bool busy = false;
        double value = 0;
        bool accent = false; // the scene takes much longer than usual
    };
    static Row row(const RunGroupPcInfo &pc, const RunProgress &p, const RunView &run);

    // Longer than three times the average, and at least a minute; never without an average.
    static bool isSlow(qint64 elapsedMs, qint64 averageMs);

    // What a followed link asks for.
    struct Link
    {
        enum Kind { None, Move, Drop, Retry };
        Kind kind = None;
        int row = -1; // Move
        QString pc;   // Drop and Retry
    };
    static Link parseLink(const QString &link);

private:
    PcRowText() = delete;
};
