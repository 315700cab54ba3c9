#pragma once

#include "page/RunProgress.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

// The strip of latest scenes: the order of results found on disk, what a tile says, and which
// files a click opens.
class RecentResults
{
    Q_DECLARE_TR_FUNCTIONS(ProfilePage)

public:
    static constexpr int kMax = 3;

    // Newest `when` first; an invalid time counts as older than any valid one.
    static QList<RecentScene> newestFirst(QList<RecentScene> scenes);
    // "Done · 01:23" for a scene of this run, "Done · 31.12. 23:59" for one found on disk, else
    // "Done"; "Failed" for a failed scene.
    static QString statusText(const RecentScene &scene);
    // A tile opens something only for a scene that succeeded and left files.
    static bool opens(const RecentScene &scene) { return scene.ok && !scene.files.isEmpty(); }
    // The files the viewer shows, in order: those that still exist, videos only when the viewer
    // can play them.
    static QStringList viewable(const QStringList &files, bool canPlayVideo);

private:
    RecentResults() = delete;
};
