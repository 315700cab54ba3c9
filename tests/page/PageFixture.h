#pragma once

// The project page tests' world: a page harness, a scripted answerer of the page's questions and
// one page of a profile "Cats" with a test workflow file and three scenes.
#include "model/ProfileStore.h"
#include "page/ActivityLog.h"
#include "page/ProfilePage.h"
#include "support/PageHarness.h"
#include "support/ScriptedDecisions.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>
#include <memory>

class PageFixture
{
public:
    explicit PageFixture(int sceneCount = 3, int servers = 1, int jobMs = 5)
        : h(servers, jobMs)
    {
        id = h.addProfile(QStringLiteral("Cats"), sceneCount);
    }

    PageHarness h;
    ScriptedDecisions decisions;
    QString id;
    // Made after the harness, so it goes first.
    std::unique_ptr<ProfilePage> page;

    // Changes the stored profile before the page is made (or while it lives).
    void edit(const std::function<void(Profile &)> &change)
    {
        Profile p = h.store.copyOf(id);
        change(p);
        h.store.update(p);
    }
    Profile stored() const { return h.store.copyOf(id); }
    // The number of scenes the profiles file on disk holds.
    int onDiskScenes() const
    {
        ProfileStore fresh;
        fresh.load();
        return int(fresh.copyOf(id).scenes.size());
    }

    ProfilePage &make(const QString &profileId = QString())
    {
        page = std::make_unique<ProfilePage>(&h.store, profileId.isEmpty() ? id : profileId, nullptr, &decisions);
        return *page;
    }

    void show(int width = 1280, int height = 860)
    {
        page->resize(width, height);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }

    // The messages of the log, time stamps removed, the two blank lines left out.
    QStringList logLines() const
    {
        static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
        QStringList out;
        const QTextDocument *doc = page->activityLog()->view()->document();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            out << QString(b.text()).remove(stamp);
        if (out.size() >= 2 && out.last().isEmpty() && out.at(out.size() - 2).isEmpty())
            out.resize(out.size() - 2);
        if (out == QStringList{QString()})
            out.clear();
        return out;
    }
};
