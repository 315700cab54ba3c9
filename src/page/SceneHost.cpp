#include "page/SceneHost.h"

#include "page/ProfilePage.h"
#include "scenes/ScenePanel.h"
#include "workflow/WorkflowInfo.h"

#include <QLabel>
#include <QVBoxLayout>

// Held on the stack while a panel's signal is handled; the last one out deletes the panels
// retired meanwhile, through the event loop, once the signal's own code has returned.
class SceneHost::Scope
{
public:
    explicit Scope(std::shared_ptr<Keep> keep)
        : m_keep(std::move(keep))
    {
        ++m_keep->depth;
    }
    ~Scope()
    {
        if (--m_keep->depth > 0)
            return;
        const QList<QPointer<ScenePanel>> retired = std::exchange(m_keep->retired, {});
        for (const QPointer<ScenePanel> &panel : retired) {
            if (panel)
                panel->deleteLater();
        }
    }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    std::shared_ptr<Keep> m_keep;
};

SceneHost::SceneHost(ProfileStore *store, const QString &profileId, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_profileId(profileId)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

SceneHost::~SceneHost()
{
    if (m_keep->depth == 0)
        return;
    // The page goes while a panel's signal is being handled: the panels must outlive that
    // signal, so they leave the widget tree and go once it has returned. The current panel
    // writes its scenes then, as it would now.
    if (m_panel) {
        m_keep->retired << m_panel;
        m_panel = nullptr;
    }
    for (const QPointer<ScenePanel> &panel : std::as_const(m_keep->retired)) {
        if (panel)
            panel->setParent(nullptr);
    }
}

void SceneHost::commit()
{
    if (m_panel && !m_panel->stale)
        m_panel->commit();
}

void SceneHost::markStale()
{
    if (m_panel)
        m_panel->stale = true;
}

void SceneHost::clear()
{
    if (ScenePanel *old = std::exchange(m_panel, nullptr)) {
        if (!old->stale)
            old->commit();
        // Written once here; it must not write again when it is deleted later.
        old->stale = true;
        disconnect(old, nullptr, this, nullptr);
        retire(old);
    }
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            if (!qobject_cast<ScenePanel *>(widget))
                widget->deleteLater();
        }
        delete item;
    }
}

void SceneHost::retire(ScenePanel *panel)
{
    m_layout->removeWidget(panel);
    panel->hide();
    if (m_keep->depth > 0)
        m_keep->retired << panel;
    else
        panel->deleteLater();
}

void SceneHost::build(const WorkflowInfo &info)
{
    if (!info.ok) {
        auto *hint = new QLabel(
            ProfilePage::tr("Choose a workflow. The prompts (and images, if the workflow needs them) appear here."),
            this);
        hint->setObjectName(QStringLiteral("muted"));
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        m_layout->addWidget(hint);
        return;
    }
    m_panel = new ScenePanel(m_store, m_profileId, info, ScenePanel::Page);
    std::shared_ptr<Keep> keep = m_keep;
    // The handlers may replace this very panel, or end the page: the scope keeps the panel alive
    // until the signal has returned, and nothing of this host is touched after the emission.
    connect(m_panel, &ScenePanel::managerRequested, this, [this, keep] {
        Scope scope(keep);
        Q_EMIT managerRequested();
    });
    connect(m_panel, &ScenePanel::selectionChanged, this, [this, keep] {
        Scope scope(keep);
        Q_EMIT selectionChanged();
    });
    m_layout->addWidget(m_panel);
}
