/*
 * Runs the modal editing window around a scene panel: it opens with a placeholder label, and a
 * timer later puts the panel in its place and turns on the Save and Discard buttons. Saving goes
 * through one routine that turns typed prompts into scenes, refuses a stale panel, commits, and
 * then reads the panel's dirty state to learn whether the store took it. Closing with unsaved
 * edits can take the same route. Question boxes run nested event loops in which the window itself
 * can be destroyed, so members are touched again only after a guard has been checked.
 */
#include "scenes/SceneManagerDialog.h"

#include "model/ProfileStore.h"
#include "scenes/ScenePanel.h"
#include "widgets/AppBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A box on the heap: it goes with its parent when the page closes while it is open, and exec()
// then returns; one on the stack would be deleted twice. Null when it went.
QAbstractButton *runBox(AppBox *box)
{
    QPointer<AppBox> guard(box);
    box->exec();
    if (!guard)
        return nullptr;
    // Read before deleteLater(): the button belongs to the box, which lives until control is back
    // in the event loop, so callers may compare the pointer right away but must not keep it.
    QAbstractButton *clicked = guard->clickedButton();
    box->hide();
    box->deleteLater();
    return clicked;
}

// Asks a yes/no question. `alive` is set on every path and tells whether the parent survived the
// box; when it is false the caller must return without touching its members. Leaving the box by
// anything but the Yes button counts as no.
bool askYes(QWidget *parent, const QString &title, const QString &text, bool *alive)
{
    QPointer<QWidget> guard(parent);
    auto *box = new AppBox(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QPushButton *yes = box->addButton(QMessageBox::Yes);
    box->addButton(QMessageBox::No);
    QAbstractButton *clicked = runBox(box);
    *alive = !guard.isNull();
    return *alive && clicked && clicked == yes;
}

} // namespace

SceneManagerDialog::SceneManagerDialog(ProfileStore *store, const QString &profileId, const WorkflowInfo &info,
                                       QWidget *parent)
    : PopupDialog(tr("Scene manager"), parent)
    , m_store(store)
    , m_profileId(profileId)
    , m_info(info)
{
    resize(1180, 820);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *loading = new QLabel(tr("Loading the scenes..."));
    loading->setObjectName(QStringLiteral("muted"));
    loading->setAlignment(Qt::AlignCenter);
    m_scroll->setWidget(loading);
    body->addWidget(m_scroll, 1);

    auto *row = new QHBoxLayout;
    row->addStretch();
    m_discardButton = new QPushButton(tr("Discard changes"), this);
    m_saveButton = new QPushButton(tr("Save"), this);
    m_saveButton->setObjectName(QStringLiteral("primary"));
    auto *closeButton = new QPushButton(tr("Close"), this);
    row->addWidget(m_discardButton);
    row->addWidget(m_saveButton);
    row->addWidget(closeButton);
    body->addLayout(row);

    // Return must not press a button of the dialog while the user types in a prompt box.
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        button->setAutoDefault(false);
    // Both stay off until createPanel() has made a panel for them to act on.
    m_discardButton->setEnabled(false);
    m_saveButton->setEnabled(false);

    // With the dialog as context object the timer is dropped if the dialog is destroyed first;
    // m_closed covers a dialog that was closed but still exists.
    QTimer::singleShot(kPanelDelayMs, this, &SceneManagerDialog::createPanel);
    connect(m_saveButton, &QPushButton::clicked, this, &SceneManagerDialog::saveClicked);
    connect(m_discardButton, &QPushButton::clicked, this, &SceneManagerDialog::discardClicked);
    connect(closeButton, &QPushButton::clicked, this, &SceneManagerDialog::reject);
}

void SceneManagerDialog::createPanel()
{
    // Closed before the panel was due: nothing to edit any more.
    if (m_closed)
        return;
    m_panel = new ScenePanel(m_store, m_profileId, m_info, ScenePanel::Manager);
    // The scroll area deletes the loading label.
    m_scroll->setWidget(m_panel);
    m_discardButton->setEnabled(true);
    m_saveButton->setEnabled(true);
}

bool SceneManagerDialog::writeScenes()
{
    QPointer<SceneManagerDialog> alive(this);
    // Applying prompts can ask questions, so it comes before the stale check: whether the panel is
    // stale is judged after those boxes have closed.
    m_panel->takeTypedPrompts();
    if (!alive || !m_panel)
        return false;
    if (m_panel->stale) {
        auto *box = new AppBox(QMessageBox::Warning, tr("Save"),
                               tr("The scenes were not saved: they were changed elsewhere while the Scene manager "
                                  "was open. Close the Scene manager and open it again to edit the newest scenes."),
                               QMessageBox::Ok, this);
        runBox(box);
        return false;
    }
    // No result comes back from commit(); the dirty state afterwards tells whether it worked.
    m_panel->commit();
    if (!alive)
        return false;
    if (m_panel->dirty()) {
        // The working copy stays unsaved: the store did not take it, or only in memory.
        QString reason;
        // A missing profile is named first; otherwise a blocked store gives its notice and a plain
        // failed write gives the last error.
        if (!m_store || !m_store->find(m_profileId))
            reason = tr("The profile no longer exists.");
        else
            reason = m_store->saveBlocked ? m_store->notice : m_store->lastSaveError;
        QString text = tr("The scenes could not be saved.");
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        auto *box = new AppBox(QMessageBox::Warning, tr("Save"), text, QMessageBox::Ok, this);
        runBox(box);
        return false;
    }
    Q_EMIT saved();
    return true;
}

void SceneManagerDialog::saveClicked()
{
    if (!m_panel)
        return;
    bool alive = true;
    const bool yes = askYes(this, tr("Save"), tr("Save all changes?"), &alive);
    if (alive && yes)
        writeScenes();
}

void SceneManagerDialog::discardClicked()
{
    if (!m_panel || !m_panel->dirty())
        return;
    bool alive = true;
    const bool yes = askYes(this, tr("Discard changes"), tr("Throw away all changes since the last save?"), &alive);
    if (alive && yes && m_panel)
        m_panel->discardAll();
}

void SceneManagerDialog::reject()
{
    if (!m_panel || !m_panel->dirty()) {
        // Set before the base class closes the window, so a createPanel() call still waiting on
        // its timer finds it and builds nothing.
        m_closed = true;
        PopupDialog::reject();
        return;
    }
    QPointer<SceneManagerDialog> alive(this);
    auto *box =
        new AppBox(QMessageBox::Question, tr("Unsaved changes"),
                   tr("There are changes that are not saved. Save them before closing?"), QMessageBox::NoButton, this);
    QPushButton *save = box->addButton(tr("Save"), QMessageBox::AcceptRole);
    QPushButton *discard = box->addButton(tr("Discard"), QMessageBox::DestructiveRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    QAbstractButton *clicked = runBox(box);
    // No button means the box went away without an answer, which is treated like Cancel: the
    // dialog stays open.
    if (!alive || !clicked)
        return;
    if (clicked == save) {
        // A save that did not happen keeps the dialog open with its edits.
        if (writeScenes() && alive) {
            m_closed = true;
            PopupDialog::reject();
        }
    } else if (clicked == discard) {
        m_closed = true;
        PopupDialog::reject();
    }
}
