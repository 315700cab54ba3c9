/*
 * Keeps a map from profile id to page beside the stacked widget's own list; addPage and removePage
 * change both together. Lookups, readings and busy checks go through the map. The empty label sits
 * in the stack alone, so it is not counted or read as a page.
 */
#include "app/PageStack.h"

#include "app/MainWindow.h"
#include "app/RestartRequest.h"
#include "model/ProfileStore.h"
#include "page/ProfilePage.h"

#include <QLabel>

PageStack::PageStack(QWidget *parent)
    : QStackedWidget(parent)
{
    m_emptyLabel = new QLabel(MainWindow::tr("Add a profile to get started."));
    m_emptyLabel->setObjectName(QStringLiteral("muted"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    addWidget(m_emptyLabel);
}

void PageStack::addPage(ProfilePage *page)
{
    // Comes before the insert, which would otherwise overwrite the old pointer in the map and
    // leave its widget behind in the stack.
    removePage(page->profileId());
    addWidget(page);
    m_pages.insert(page->profileId(), page);
}

void PageStack::removePage(const QString &id)
{
    ProfilePage *page = m_pages.take(id);
    if (!page)
        return;
    // Taking the widget out of the stack does not delete it. The deferred delete lets a page whose
    // own signal led here return from its handler first.
    removeWidget(page);
    page->deleteLater();
}

ProfilePage *PageStack::page(const QString &id) const
{
    return m_pages.value(id, nullptr);
}

void PageStack::showPage(const QString &id)
{
    if (ProfilePage *p = page(id))
        setCurrentWidget(p);
}

void PageStack::showEmpty()
{
    setCurrentWidget(m_emptyLabel);
}

PageReading PageStack::readingOf(const ProfilePage &page, const ProfileStore &store)
{
    PageReading r;
    r.profileId = page.profileId();
    if (const Profile *p = store.find(r.profileId))
        r.name = p->name;
    r.runState = page.runState();
    r.queued = page.isQueued();
    r.done = page.doneCount();
    r.failed = page.failedCount();
    r.total = page.totalCount();
    r.etaText = page.etaText();
    return r;
}

QList<PageReading> PageStack::readings(const ProfileStore &store) const
{
    QList<PageReading> list;
    list.reserve(m_pages.size());
    for (const ProfilePage *p : m_pages)
        list << readingOf(*p, store);
    return list;
}

bool PageStack::isBusy(const ProfilePage &page)
{
    return RestartRequest::isBusy({page.runState(), page.isQueued()});
}

bool PageStack::isBusy(const QString &id) const
{
    const ProfilePage *p = page(id);
    // An id without a page counts as not busy.
    return p && isBusy(*p);
}

bool PageStack::anyBusy() const
{
    for (const ProfilePage *p : m_pages) {
        if (isBusy(*p))
            return true;
    }
    return false;
}
