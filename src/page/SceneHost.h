#pragma once

#include "model/ProfileStore.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;
class ScenePanel;
class WorkflowInfo;

// The content of the scenes card: the profile's scene panel, or a hint while no workflow is
// ready. A panel is replaced, never edited in place.
//
// A panel may be replaced from inside its own signal (saving in the scene manager it asked for):
// the replaced panel then leaves the layout and hides at once, but is deleted only once its
// signal has returned, even when the page itself goes meanwhile.
class SceneHost : public QWidget
{
    Q_OBJECT

public:
    SceneHost(ProfileStore *store, const QString &profileId, QWidget *parent = nullptr);
    ~SceneHost() override;

    ScenePanel *panel() const { return m_panel; }

    // Commits the panel unless it is stale, retires it and empties the card.
    void clear();
    // Fills the emptied card: a panel for a ready workflow, else the hint.
    void build(const WorkflowInfo &info);
    // Writes the panel's scenes unless there is none or it is stale.
    void commit();
    // The store holds newer scenes than the panel: it must never write again.
    void markStale();

Q_SIGNALS:
    void managerRequested();
    void selectionChanged();

private:
    // How many of the panels' signals are being handled now, and the panels retired meanwhile.
    // Shared with those handlers, so it outlives the host when the page goes inside one.
    struct Keep
    {
        int depth = 0;
        QList<QPointer<ScenePanel>> retired;
    };
    class Scope;

    void retire(ScenePanel *panel);

    QPointer<ProfileStore> m_store;
    QString m_profileId;
    QVBoxLayout *m_layout = nullptr;
    ScenePanel *m_panel = nullptr;
    std::shared_ptr<Keep> m_keep = std::make_shared<Keep>();
};
