#pragma once

// Page tests only: the page's questions answered from a script instead of boxes. Each question
// is recorded in `asked` as "<question>: <title or details>" and takes the next scripted answer
// of its kind; without one it gets the cautious answer (cancel, no, nothing chosen).
#include "page/PageDecisions.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>

class ScriptedDecisions : public PageDecisions
{
public:
    QStringList asked;
    // Runs inside every question, as a box would run the event loop (a test may end the page here).
    std::function<void(const QString &question)> whileAsking;

    QStringList folders; // chooseOutputFolder, chooseResultsFolder, chooseWorkflowFile, in order
    QList<Incomplete> incomplete;
    QList<bool> changedAgain;
    QList<AllDone> allDone;
    QList<StopKind> stops;
    QList<bool> resets;
    QList<bool> readyPcs;
    QList<QDateTime> schedules;
    QList<Remap> remaps;
    QList<QJsonObject> overrides;

    void tell(const QString &title, const QString &text) override
    {
        ask(QStringLiteral("tell: %1: %2").arg(title, text));
    }
    void warn(const QString &title, const QString &text) override
    {
        ask(QStringLiteral("warn: %1: %2").arg(title, text));
    }
    QString chooseOutputFolder(const QString &start) override
    {
        ask(QStringLiteral("chooseOutputFolder: ") + start);
        return take(folders, QString());
    }
    QString chooseResultsFolder(const QString &start) override
    {
        ask(QStringLiteral("chooseResultsFolder: ") + start);
        return take(folders, QString());
    }
    QString chooseWorkflowFile(const QString &start) override
    {
        ask(QStringLiteral("chooseWorkflowFile: ") + start);
        return take(folders, QString());
    }
    Incomplete incompleteScenes(const QString &text) override
    {
        ask(QStringLiteral("incompleteScenes: ") + text);
        return take(incomplete, Incomplete::Cancel);
    }
    bool makeChangedAgain(int count) override
    {
        ask(QStringLiteral("makeChangedAgain: %1").arg(count));
        return take(changedAgain, false);
    }
    AllDone everySceneDone() override
    {
        ask(QStringLiteral("everySceneDone"));
        return take(allDone, AllDone::Cancel);
    }
    StopKind howToStop() override
    {
        ask(QStringLiteral("howToStop"));
        return take(stops, StopKind::Cancel);
    }
    bool confirmReset() override
    {
        ask(QStringLiteral("confirmReset"));
        return take(resets, false);
    }
    bool runOnReadyPcs(const QString &missing) override
    {
        ask(QStringLiteral("runOnReadyPcs: ") + missing);
        return take(readyPcs, false);
    }
    QDateTime scheduleAt(bool canWake) override
    {
        ask(canWake ? QStringLiteral("scheduleAt: wakes") : QStringLiteral("scheduleAt: no wake"));
        return take(schedules, QDateTime());
    }
    Remap pickPrompts(const WorkflowInfo &, QJsonObject *override) override
    {
        ask(QStringLiteral("pickPrompts"));
        const Remap answer = take(remaps, Remap::Closed);
        if (answer == Remap::Save && override)
            *override = take(overrides, QJsonObject());
        return answer;
    }

private:
    void ask(const QString &question)
    {
        asked << question;
        if (whileAsking)
            whileAsking(question);
    }
    template<typename T>
    static T take(QList<T> &answers, const T &fallback)
    {
        return answers.isEmpty() ? fallback : answers.takeFirst();
    }
};
