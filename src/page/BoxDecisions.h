#pragma once

#include "page/PageDecisions.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

// The page's questions as the application's boxes and the platform's file dialogs, modal over
// the page. A box may outlive neither the page nor this object: both can go while it is open
// (the page is closed from elsewhere), so every answer is read before anything else is touched.
class BoxDecisions : public PageDecisions
{
    Q_DECLARE_TR_FUNCTIONS(ProfilePage)

public:
    explicit BoxDecisions(QWidget *page);

    void tell(const QString &title, const QString &text) override;
    void warn(const QString &title, const QString &text) override;
    QString chooseOutputFolder(const QString &start) override;
    QString chooseResultsFolder(const QString &start) override;
    QString chooseWorkflowFile(const QString &start) override;
    Incomplete incompleteScenes(const QString &text) override;
    bool makeChangedAgain(int count) override;
    AllDone everySceneDone() override;
    StopKind howToStop() override;
    bool confirmReset() override;
    bool runOnReadyPcs(const QString &missing) override;
    QDateTime scheduleAt(bool canWake) override;
    Remap pickPrompts(const WorkflowInfo &info, QJsonObject *override) override;

private:
    QPointer<QWidget> m_page;
};
