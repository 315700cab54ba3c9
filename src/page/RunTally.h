#pragma once

#include "page/RunProgress.h"

#include <QString>
#include <QStringList>

// The bookkeeping of one run in the page's RunProgress, as the run group's events arrive: the
// scenes being made with their PCs and clocks, the finished scenes' times per PC and per kind,
// the files and bytes they made, and the latest scenes. It holds no state of its own.
class RunTally
{
public:
    explicit RunTally(RunProgress &progress);

    // What a finished scene's record said; empty name and PC and 0 ms for a row never started.
    struct Taken
    {
        QString name;
        QString pc;
        qint64 ms = 0;
    };

    // A run begins: its statistics and clock start from zero.
    void begin();
    // A row's scene began on some PC; a record of that row before is replaced.
    void started(int row, const QString &name);
    // False when the row has no record.
    bool onPc(int row, const QString &pc);
    void released(int row);
    // Takes the row's record away.
    Taken take(int row);
    // A finished scene's time on its PC (none without a PC).
    void addTime(const QString &pc, qint64 ms);
    // A finished scene's files (absolute paths): counts, bytes and the kind of scene. A missing
    // file counts 0 bytes.
    void addFiles(const QStringList &files, qint64 ms);
    // The newest entry goes in front, replacing one of the same name; three are kept.
    void putRecent(const RecentScene &entry);
    // The run ended: nothing runs, the time it took.
    void ended(bool stopped);

    // Suffixes that make a result a video (a GIF is one; "m4v" is not).
    static bool isVideo(const QString &file);

    static constexpr int kRecentKept = 3;

private:
    RunProgress &m_p;
};
