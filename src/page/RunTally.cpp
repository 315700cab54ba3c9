/*
 * Keeps the figures of a run by writing into a RunProgress that it holds by reference, so that
 * object must outlive it. A scene's record is made by started, gets its PC from onPc and leaves
 * through take or released. The time that take hands back is what addTime sums by PC and addFiles
 * by kind of scene.
 */
#include "page/RunTally.h"

#include "common/Clock.h"
#include "page/IdleCounts.h"

#include <QFileInfo>

RunTally::RunTally(RunProgress &progress)
    : m_p(progress)
{ }

void RunTally::begin()
{
    // The counts of images, videos, bytes and scenes with files, and the recent list, are not
    // reset here, so they carry on from earlier runs.
    m_p.unfinished = false;
    m_p.pausedForDisk = false;
    m_p.finishedThisRun = 0;
    m_p.finishedMs = 0;
    m_p.imageSceneMs = 0;
    m_p.videoSceneMs = 0;
    m_p.imageScenes = 0;
    m_p.videoScenes = 0;
    m_p.pcTimes.clear();
    m_p.runningScenes.clear();
    m_p.runStartedMs = Clock::monotonicMs();
    m_p.updateNowName();
}

void RunTally::started(int row, const QString &name)
{
    RunningScene scene;
    scene.name = name;
    scene.startedMs = Clock::monotonicMs();
    m_p.runningScenes.insert(row, scene);
    m_p.updateNowName();
}

bool RunTally::onPc(int row, const QString &pc)
{
    const auto it = m_p.runningScenes.find(row);
    if (it == m_p.runningScenes.end())
        return false;
    it->pc = pc;
    return true;
}

void RunTally::released(int row)
{
    m_p.runningScenes.remove(row);
    m_p.updateNowName();
}

RunTally::Taken RunTally::take(int row)
{
    Taken out;
    const auto it = m_p.runningScenes.constFind(row);
    if (it != m_p.runningScenes.cend()) {
        out.name = it->name;
        out.pc = it->pc;
        out.ms = it->elapsedMs();
        // Erasing ends the iterator, so name, PC and time are copied out first.
        m_p.runningScenes.erase(it);
    }
    m_p.updateNowName();
    return out;
}

void RunTally::addTime(const QString &pc, qint64 ms)
{
    ++m_p.finishedThisRun;
    m_p.finishedMs += ms;
    if (pc.isEmpty())
        return;
    // A PC not seen before gets a pair of zeros here. Two scenes of 4000 and 6000 ms leave it at
    // 10000 and 2.
    QPair<qint64, int> &entry = m_p.pcTimes[pc];
    entry.first += ms;
    entry.second += 1;
}

void RunTally::addFiles(const QStringList &files, qint64 ms)
{
    qint64 bytes = 0;
    bool video = false;
    for (const QString &file : files) {
        const QFileInfo info(file);
        bytes += info.exists() ? info.size() : 0;
        if (isVideo(file)) {
            video = true;
            ++m_p.videosMade;
        } else {
            ++m_p.imagesMade;
        }
    }
    // A scene whose files are all missing or empty is left out of scenesWithFiles, yet still
    // counts by kind below.
    if (bytes > 0) {
        m_p.resultBytes += bytes;
        ++m_p.scenesWithFiles;
    }
    // One video makes the whole scene a video scene: a video and two images add one video scene.
    // An empty list counts as an image scene.
    if (video) {
        ++m_p.videoScenes;
        m_p.videoSceneMs += ms;
    } else {
        ++m_p.imageScenes;
        m_p.imageSceneMs += ms;
    }
}

void RunTally::putRecent(const RecentScene &entry)
{
    // Runs from the back so that a removal does not shift the entries still to be checked.
    for (qsizetype i = m_p.recent.size() - 1; i >= 0; --i) {
        if (m_p.recent.at(i).name == entry.name)
            m_p.recent.removeAt(i);
    }
    m_p.recent.prepend(entry);
    while (m_p.recent.size() > kRecentKept)
        m_p.recent.removeLast();
}

void RunTally::ended(bool stopped)
{
    // Records still here were never taken, so they go without adding any time.
    m_p.runningScenes.clear();
    m_p.updateNowName();
    m_p.resetPending = false;
    m_p.lastRunMs = m_p.runElapsedMs();
    m_p.unfinished = stopped;
}

bool RunTally::isVideo(const QString &file)
{
    return IdleCounts::isVideoFile(file);
}
