#pragma once

#include "model/ProfileStore.h"
#include "widgets/PopupDialog.h"
#include "workflow/WorkflowInfo.h"

#include <QPointer>
#include <QString>

class QPushButton;
class QScrollArea;
class ScenePanel;

// The large modal window in which all scenes of one profile are edited at once. Edits stay in its
// own scene panel until the user saves; the store is written only by a confirmed save, and every
// save that reached the store is followed by saved(). A save that did not happen (the profile is
// gone, the profiles file could not be written, or the panel is stale) is said plainly, emits
// nothing and leaves the edits unsaved. exec() always returns 0: the dialog never accepts.
class SceneManagerDialog : public PopupDialog
{
    Q_OBJECT

public:
    static constexpr int kPanelDelayMs = 40;

    SceneManagerDialog(ProfileStore *store, const QString &profileId, const WorkflowInfo &info, QWidget *parent);

    // Null until the panel is made, 40 ms after construction.
    ScenePanel *panel() const { return m_panel; }

    // Close, the close cross and Escape: with unsaved changes, asks whether to save them.
    void reject() override;

Q_SIGNALS:
    void saved();

private:
    void createPanel();
    void saveClicked();
    void discardClicked();
    // Turns typed prompts into scenes and writes the panel's scenes; true when they reached the store.
    bool writeScenes();

    QPointer<ProfileStore> m_store;
    QString m_profileId;
    WorkflowInfo m_info;
    ScenePanel *m_panel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_discardButton = nullptr;
    bool m_closed = false;
};
