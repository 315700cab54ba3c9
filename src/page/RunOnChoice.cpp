/*
 * Fills a row of tick boxes from the known connections and turns the ticks back into the profile's
 * stored choice. Rebuilding reads the connections and the profile and makes new boxes; after that
 * each toggle reads the profile again, changes one field and saves it, so settings changed
 * meanwhile are kept. Each box carries its connection id as a property, which is how a tick finds
 * its way back to a PC. A help toggle also goes on to the run controller.
 */
#include "page/RunOnChoice.h"

#include "comfy/ComfyAddress.h"
#include "comfy/Connections.h"
#include "page/PageContext.h"
#include "page/ProfilePage.h"
#include "page/ProjectCard.h"
#include "page/RunController.h"
#include "scenes/SceneControls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

namespace {
// Stored as the only id when the user leaves no PC chosen, which keeps that apart from a profile
// without a choice, where this PC shows ticked.
const QString kNone = QStringLiteral("none");
const char kConnId[] = "connId";
} // namespace

RunOnChoice::RunOnChoice(PageContext &context, ProjectCard *card, RunController *run, QObject *parent)
    : QObject(parent)
    , m_ctx(context)
    , m_card(card)
    , m_run(run)
{ }

void RunOnChoice::rebuildRunOn()
{
    const ProjectCard::Widgets &w = m_card->widgets();
    SceneControls::clearLayout(w.runOnLayout);
    m_boxes.clear();
    m_help = nullptr;

    const QList<ComfyConnection> conns = Connections::allWithOff();
    // With this PC alone there is nothing to choose.
    const bool several = conns.size() > 1;
    w.runOnLabel->setVisible(several);
    w.runOnRow->setVisible(several);
    if (!several)
        return;

    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    QStringList chosen = profile.connections;
    if (chosen.contains(kNone)) {
        chosen.clear();
    } else {
        bool known = false;
        for (const ComfyConnection &c : conns)
            known = known || chosen.contains(c.id);
        // Not chosen yet, or every chosen PC is gone: this PC shows ticked, nothing is stored.
        if (!known)
            chosen = {Connections::kMainId};
    }

    for (const ComfyConnection &c : conns) {
        auto *box = new QCheckBox(c.name, w.runOnRow);
        box->setToolTip(ComfyAddress(c.url).shown());
        box->setProperty(kConnId, c.id);
        // A disconnected PC shows unticked even when it is chosen, so its box alone does not tell
        // whether its id is stored.
        box->setChecked(chosen.contains(c.id) && c.enabled);
        if (!c.enabled) {
            box->setText(ProfilePage::tr("%1 (disconnected)").arg(c.name));
            box->setEnabled(false);
            box->setToolTip(
                ProfilePage::tr("This PC is disconnected. Click Connect in the connections list (the \"+\" button)."));
        }
        // Connected once the tick is set, so that building stores nothing.
        connect(box, &QCheckBox::toggled, this, &RunOnChoice::runOnChanged);
        w.runOnLayout->addWidget(box);
        m_boxes << box;
    }

    m_help = new QCheckBox(ProfilePage::tr("Let free PCs help this profile"), w.runOnRow);
    m_help->setToolTip(
        ProfilePage::tr("A PC with nothing to do joins this profile and shares the rest. Off by default."));
    m_help->setChecked(found && profile.allowHelp);
    connect(m_help, &QCheckBox::toggled, this, &RunOnChoice::helpToggled);
    w.runOnLayout->addSpacing(12);
    w.runOnLayout->addWidget(m_help);
    w.runOnLayout->addStretch(1);
}

void RunOnChoice::runOnChanged()
{
    bool found = false;
    Profile profile = m_ctx.profile(&found);
    QStringList ids;
    for (QCheckBox *box : std::as_const(m_boxes)) {
        const QString id = box->property(kConnId).toString();
        // A chosen PC that is switched off stays chosen while it is off.
        if (box->isChecked() || (!box->isEnabled() && profile.connections.contains(id)))
            ids << id;
    }
    // With A connected and B chosen but disconnected, unticking A gives {B}; the marker is stored
    // only when no such id is left either.
    if (ids.isEmpty())
        ids = {kNone};
    // The ids follow the order of the boxes and the lists compare in order, so the same PCs stored
    // in another order count as a change.
    if (!found || ids == profile.connections)
        return;
    profile.connections = ids;
    write(profile);
}

void RunOnChoice::helpToggled(bool on)
{
    bool found = false;
    Profile profile = m_ctx.profile(&found);
    if (!found || profile.allowHelp == on)
        return;
    profile.allowHelp = on;
    write(profile);
    // A running group starts or stops taking free PCs at its next check.
    m_run->setHelpAllowed(on);
}

void RunOnChoice::write(const Profile &profile)
{
    m_ctx.update(profile);
    const QString error = m_ctx.saveError();
    if (!error.isEmpty())
        Q_EMIT log(error);
}
