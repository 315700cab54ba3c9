#pragma once

#include "model/Scene.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One project: names, folders, the workflow it runs with its graph and node data, its scenes,
// run options and the PCs it runs on. A plain value; the store hands out copies and takes them
// back whole.
class Profile
{
public:
    QString id;
    QString name;
    QString projectName;
    QString outputFolder;
    QString resultsFolder; // empty = the project folder inside outputFolder
    QString workflowFile;  // local API-format workflow
    QString comfyWorkflow; // relative to ComfyUI's workflows folder
    QJsonObject workflowGraph;
    QJsonObject nodeInfo;
    QJsonObject promptOverride; // empty = automatic prompt detection
    QList<Scene> scenes;
    // Run options. Only allowHelp changes a run; the others are carried along unchanged.
    bool allowHelp = false;
    qint32 redoMode = 1;
    QString redoOnly;
    qint32 sickAfter = 3;
    QMap<QString, qint32> pcMinutes; // connection id -> minutes, only values above 0 persist
    bool timeoutTakesOut = true;
    qint32 slowAction = 1;
    qint32 slowMinutes = 20;
    qint32 ramAction = 1;
    bool runAuto = true;
    QStringList connections; // the single entry "none" = explicitly no PC

    // The object of one profile inside the profiles file.
    QJsonObject toJson() const;
    // Lenient: a missing or mistyped key takes its default. Never fails.
    static Profile fromJson(const QJsonObject &object);

    // The export-file object: names, workflow path, graph, node data, override and scenes.
    QJsonObject toExportJson() const;
    // On success `out` becomes a new profile with a fresh id; on failure it is left alone.
    static bool fromExportJson(const QJsonObject &object, Profile &out);

    static QString newId();
    // `count` ids of the same form as newId(), from the same random source, read in a few large
    // draws instead of one per id; for making many scenes at once. Safe on any thread.
    static QStringList newIds(int count);
};
