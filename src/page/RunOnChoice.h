#pragma once

#include <QList>
#include <QObject>
#include <QString>

class PageContext;
class Profile;
class ProjectCard;
class QCheckBox;
class RunController;

// The "Run on" row of the project card: one box per PC the profile may run on, and whether free
// PCs may help. Shown only while more than this PC is known; only the user's ticks are stored.
class RunOnChoice : public QObject
{
    Q_OBJECT

public:
    RunOnChoice(PageContext &context, ProjectCard *card, RunController *run, QObject *parent);

    // Builds the row from the registry of PCs and the profile's choice.
    void rebuildRunOn();

    // The boxes of the PCs, in the registry's order (the help box is not among them).
    const QList<QCheckBox *> &boxes() const { return m_boxes; }

Q_SIGNALS:
    // A write of the profile failed.
    void log(const QString &text);

private:
    void runOnChanged();
    void helpToggled(bool on);
    void write(const Profile &profile);

    PageContext &m_ctx;
    ProjectCard *m_card;
    RunController *m_run;
    QList<QCheckBox *> m_boxes;
    QCheckBox *m_help = nullptr;
};
