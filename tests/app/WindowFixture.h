#pragma once

// The main window tests' world: a page harness (fresh settings and profiles file, fake ComfyUI
// servers that know the test workflow, the registry of PCs), profiles written to the file before
// the window loads it, and answers to what the window asks: boxes, file dialogs and menus.
#include "app/ComfyLinkControl.h"
#include "app/HeaderBar.h"
#include "app/SettingsTestTools.h"
#include "app/MainWindow.h"
#include "app/PageStack.h"
#include "app/ProfileItemWidget.h"
#include "app/ProfileSidebar.h"
#include "comfy/Connections.h"
#include "comfy/RunGroup.h"
#include "page/ActivityLog.h"
#include "page/ProfilePage.h"
#include "support/ModalAnswerer.h"
#include "support/PageHarness.h"
#include "support/ReservedPort.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <functional>
#include <memory>

namespace WindowTools {

inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The title row of a popup dialog or box.
inline QString titleOf(QWidget *modal)
{
    auto *title = modal->findChild<QLabel *>(QStringLiteral("cardTitle"));
    return title ? title->text() : modal->windowTitle();
}

// The text of a box or dialog: its labels but the title and a box's badge, joined by line feeds.
inline QString textOf(QWidget *modal)
{
    QStringList out;
    const QList<QLabel *> labels = modal->findChildren<QLabel *>();
    for (QLabel *l : labels) {
        if (l->objectName() != QLatin1String("cardTitle") && !l->property("kind").isValid())
            out << l->text();
    }
    return out.join(QLatin1Char('\n'));
}

// "<title> | <text>" of a box.
inline QString boxOf(QWidget *modal)
{
    return titleOf(modal) + QStringLiteral(" | ") + textOf(modal);
}

// Answers the next file dialog with `path` (empty: cancels it) and notes its title and filter.
// `then` runs just before the answer, to arm the answer of what comes next.
inline void pickFileWhenAsked(const QString &path, QString *caption = nullptr, std::function<void()> then = {})
{
    ModalAnswerer::whenShown([path, caption, then](QWidget *modal) {
        auto *files = qobject_cast<QFileDialog *>(modal);
        if (caption)
            *caption =
                files ? QString(files->windowTitle() + QLatin1Char('|') + files->nameFilters().join(QLatin1Char(';')))
                      : QString(QStringLiteral("not a file dialog: ") + textOf(modal));
        if (then)
            then();
        if (!files || path.isEmpty()) {
            ModalAnswerer::pressEscape(modal);
            return;
        }
        files->selectFile(path);
        static_cast<QDialog *>(files)->accept(); // its own accept() is protected
    });
}

// Notes the next box's title and text in `seen`, then clicks `caption` on it (Escape without one).
inline void answerBox(const QString &caption, QStringList *seen = nullptr, std::function<void()> then = {})
{
    ModalAnswerer::whenShown([caption, seen, then](QWidget *modal) {
        if (seen)
            *seen << boxOf(modal);
        if (then)
            then();
        if (caption.isEmpty() || !ModalAnswerer::click(modal, caption))
            ModalAnswerer::pressEscape(modal);
    });
}

// Chooses the entry `caption` of the next popup menu and notes the entries offered.
inline void chooseInMenu(const QString &caption, QStringList *offered = nullptr)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    auto left = std::make_shared<int>(1000);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, caption, offered, left] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            if (--*left <= 0)
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        QAction *wanted = nullptr;
        const QList<QAction *> actions = menu->actions();
        for (QAction *a : actions) {
            if (offered)
                *offered << a->text();
            if (a->text() == caption)
                wanted = a;
        }
        if (!wanted) {
            menu->close();
            return;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(wanted).center());
    });
    poll->start();
}

} // namespace WindowTools

class WindowFixture
{
public:
    explicit WindowFixture(int servers = 1, int jobMs = 5)
        : h(servers, jobMs)
    { }

    PageHarness h;
    // The one port the window's finder sees; it refuses every connection.
    ReservedPort refusing;
    // Made after the harness, so it goes first.
    std::unique_ptr<MainWindow> window;

    MainWindow &make()
    {
        window = std::make_unique<MainWindow>();
        // The window's own scans (a failed link with automatic connection on looks again every
        // few milliseconds here) see one port that refuses, never the servers of other tests.
        const QString root = h.folder() + QStringLiteral("/system");
        if (!refusing.isHeld() || !SettingsTestTools::writeListeningTable(root, {refusing.port()}))
            qWarning("the window's finder could not be kept to this test");
        window->link().finder().setSystemRoot(root);
        return *window;
    }
    MainWindow &show()
    {
        if (!window)
            make();
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the main window was not exposed");
        return *window;
    }

    ProfileSidebar &sidebar() const { return *window->profileSidebar(); }
    HeaderBar &header() const { return *window->headerBar(); }
    ProfilePage *page(const QString &id) const { return window->page(id); }
    QStringList rowIds() const
    {
        QStringList ids;
        for (int row = 0; row < sidebar().rowCount(); ++row)
            ids << sidebar().idAt(row);
        return ids;
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < sidebar().rowCount(); ++row)
            names << sidebar().entryAt(row)->name();
        return names;
    }
    QString dotState(const QString &id) const
    {
        QLabel *dot = sidebar().entryFor(id)->dotLabel();
        return dot->property("state").toString() + QLatin1Char('/') + dot->property("blink").toString()
               + QLatin1Char('/') + dot->text();
    }

    // A right click on the row of the profile, as the list's viewport gets it.
    void rightClick(const QString &id) const
    {
        QListWidget *list = sidebar().list();
        const QPoint at = list->visualItemRect(sidebar().itemForProfile(id)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
    }

    // Starts the stored scenes of the profile on its page's run group, as the page's Start does.
    // Without parking, a failed scene counts as failed at once instead of at the run's end.
    void startRun(const QString &id, bool parkFailed = true) const
    {
        RunPlan plan = PageHarness::planOf(h.store.copyOf(id), page(id)->projectFolder());
        if (!parkFailed)
            plan.parkFailed = 0;
        page(id)->group()->start(plan, Connections::all());
    }

    // The messages of a page's log, time stamps removed.
    QStringList logLines(const QString &id) const
    {
        static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
        QStringList out;
        const QTextDocument *doc = page(id)->activityLog()->view()->document();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            const QString line = QString(b.text()).remove(stamp);
            if (!line.isEmpty())
                out << line;
        }
        return out;
    }
};
