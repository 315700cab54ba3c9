#include "app/ConnectionRow.h"
#include "app/ConnectionsDialog.h"
#include "app/FailCombo.h"
#include "comfy/ComfyFinder.h"
#include "comfy/Connections.h"
#include "common/Timing.h"
#include "model/AppSettings.h"
#include "share/ShareTestTools.h"
#include "support/FakeComfyUi.h"
#include "support/ModalAnswerer.h"
#include "support/ReservedPort.h"
#include "support/TestMain.h"
#include "widgets/Theme.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

Q_DECLARE_METATYPE(FakeComfyUi::Response)

namespace {
using Response = FakeComfyUi::Response;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QSettings &raw()
{
    static QSettings settings(s("Quorvantel"), s("Quorvantel"));
    return settings;
}

ComfyConnection pc(const QString &id, const QString &name, const QString &url, bool enabled = true,
                   const QString &onFail = s("any"))
{
    ComfyConnection c;
    c.id = id;
    c.name = name;
    c.url = url;
    c.enabled = enabled;
    c.onFail = onFail;
    return c;
}

// A port where nothing listens, on any loopback address, held until the test program ends: a
// check there fails at once. A port merely closed again may soon be another test's server.
quint16 closedPort()
{
    static const ReservedPort closed;
    return closed.port();
}

QString closedUrl(const char *host = "127.0.0.1")
{
    return s("http://%1:%2").arg(s(host)).arg(closedPort());
}

// The rows as they stand after the last rebuild: the rows it replaced are gone, its own shown.
QList<ConnectionRow *> rows(ConnectionsDialog &dialog)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<ConnectionRow *> out;
    const QList<ConnectionRow *> all = dialog.findChildren<ConnectionRow *>();
    for (ConnectionRow *row : all) {
        if (!row->isHidden())
            out << row;
    }
    return out;
}

QStringList labelTexts(QWidget *w)
{
    QStringList out;
    const QList<QLabel *> labels = w->findChildren<QLabel *>();
    for (QLabel *l : labels)
        out << l->text();
    return out;
}

// Every text the dialog shows or offers: labels, buttons, fields, combo items and tool tips.
QString everyText(QWidget *w)
{
    QStringList out = labelTexts(w);
    const QList<QWidget *> widgets = w->findChildren<QWidget *>();
    for (QWidget *child : widgets) {
        out << child->toolTip() << child->windowTitle();
        if (auto *b = qobject_cast<QAbstractButton *>(child))
            out << b->text();
        if (auto *e = qobject_cast<QLineEdit *>(child))
            out << e->text() << e->placeholderText();
        if (auto *c = qobject_cast<QComboBox *>(child)) {
            for (int i = 0; i < c->count(); ++i)
                out << c->itemText(i);
        }
    }
    return out.join(QLatin1Char('\n'));
}

QPushButton *rowButton(ConnectionRow *row, const char *caption)
{
    return qobject_cast<QPushButton *>(ModalAnswerer::button(row, s(caption)));
}

QString colour(QWidget *w)
{
    return w->styleSheet();
}

QString colourOf(const QColor &c)
{
    return s("color:%1;").arg(c.name());
}

// Cancels any question that comes up on top of `dialog` while it lives, and notes it.
class QuestionGuard
{
public:
    explicit QuestionGuard(QWidget *dialog)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, dialog] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal != dialog && modal->isVisible()) {
                asked = true;
                ModalAnswerer::pressEscape(modal);
            }
        });
        timer.start();
    }
    bool asked = false;

private:
    QTimer timer;
};

// Chooses an item of a combo the way the user does: through its pop-up.
bool choose(QComboBox *combo, int index)
{
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }, 5000))
        return false;
    const QRect r = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    return QTest::qWaitFor([view] { return !view->isVisible(); }, 5000);
}
} // namespace

class TestConnectionsDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void thisPcAlone();
    void addByAddress();
    void addByPairingAddress();
    void returnInTheAddressFieldAdds();
    void duplicateRefused_data();
    void duplicateRefused();
    void cancelledQuestionStoresNothing();
    void defaultNamesAfterRemoval();
    void editing();
    void disconnectAndConnect();
    void failReactionStored();
    void refreshAloneIsAChange();
    void findOnThisPc_data();
    void findOnThisPc();
    void findWhileLookingDoesNothing();
    void failedChecks_data();
    void failedChecks();
    void lateAnswerOfARebuiltRowIsDropped();
    void manyPcsScroll();

private:
    std::unique_ptr<ConnectionsDialog> open();
    ConnectionRow *rowNamed(ConnectionsDialog &dialog, const QString &name);
    QLineEdit *nameEdit(ConnectionsDialog &d) { return d.findChildren<QLineEdit *>().value(0); }
    QLineEdit *addressEdit(ConnectionsDialog &d) { return d.findChildren<QLineEdit *>().value(1); }
    QLabel *labelShowing(ConnectionsDialog &d, const QString &text);
    QLabel *visibleNotice(ConnectionsDialog &d, const QString &styleSheet);

    QString off(int host) const { return s("http://127.0.0.%1:%2").arg(host).arg(closed); }

    FakeComfyUi local; // this PC's ComfyUI
    quint16 closed = 0; // a port on which nothing listens, on any loopback address
};

void TestConnectionsDialog::initTestCase()
{
    QVERIFY(local.isListening());
    closed = closedPort();
    Theme::apply(ThemeMode::Dark);
}

void TestConnectionsDialog::init()
{
    raw().remove(s("connections"));
    raw().sync();
    AppSettings::instance().setComfyUrl(local.url());
}

void TestConnectionsDialog::cleanup()
{
    Timing::setScale(1.0);
}

std::unique_ptr<ConnectionsDialog> TestConnectionsDialog::open()
{
    auto dialog = std::make_unique<ConnectionsDialog>(nullptr);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        return nullptr;
    return dialog;
}

ConnectionRow *TestConnectionsDialog::rowNamed(ConnectionsDialog &dialog, const QString &name)
{
    const QString label = s("<b>%1</b>").arg(name.toHtmlEscaped());
    for (ConnectionRow *row : rows(dialog)) {
        if (labelTexts(row).contains(label))
            return row;
    }
    return nullptr;
}

QLabel *TestConnectionsDialog::labelShowing(ConnectionsDialog &d, const QString &text)
{
    const QList<QLabel *> labels = d.findChildren<QLabel *>();
    for (QLabel *l : labels) {
        if (l->text() == text && l->isVisible())
            return l;
    }
    return nullptr;
}

// The one visible word-wrapped notice under the form with the given colour, or null.
QLabel *TestConnectionsDialog::visibleNotice(ConnectionsDialog &d, const QString &styleSheet)
{
    const QList<QLabel *> labels = d.findChildren<QLabel *>();
    for (QLabel *l : labels) {
        if (l->isVisible() && l->wordWrap() && l->styleSheet() == styleSheet)
            return l;
    }
    return nullptr;
}

void TestConnectionsDialog::thisPcAlone()
{
    auto dialog = open();
    QVERIFY(dialog);
    const QList<ConnectionRow *> list = rows(*dialog);
    QCOMPARE(list.size(), 1);
    ConnectionRow *row = list.first();
    QVERIFY(labelTexts(row).contains(s("<b>This PC</b>")));
    QVERIFY(labelTexts(row).contains(local.url()));
    QVERIFY(labelTexts(row).contains(s("set with the Connect button")));
    QVERIFY(row->findChildren<QPushButton *>().isEmpty());
    auto *combo = row->findChild<FailCombo *>();
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), s("Another PC takes the rest when it is free"));
    QCOMPARE(combo->itemText(1), s("Nobody: the run stops and I decide"));
    QTRY_COMPARE(row->statusLabel()->text(), s("answers"));
    QCOMPARE(colour(row->statusLabel()), colourOf(Theme::tokens(ThemeMode::Dark).ok));
    QVERIFY(!dialog->changed());
}

void TestConnectionsDialog::addByAddress()
{
    FakeComfyUi other(QHostAddress(s("127.0.0.2")));
    auto dialog = open();
    QVERIFY(dialog);
    nameEdit(*dialog)->setText(s("  Studio PC "));
    addressEdit(*dialog)->setText(s("127.0.0.2:%1/some/page?x=1").arg(other.port()));

    QString question;
    ModalAnswerer::whenShown([&question](QWidget *modal) {
        question = labelTexts(modal).join(QLatin1Char('|'));
        ModalAnswerer::click(modal, s("Add PC"));
    });
    QTest::mouseClick(ModalAnswerer::button(dialog.get(), s("Add")), Qt::LeftButton);
    QVERIFY(question.contains(s("If \"Studio PC\" stops during a run, what happens to its unfinished scenes?")));

    const QList<ComfyConnection> stored = Connections::extras();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().name, s("Studio PC"));
    QCOMPARE(stored.first().url, other.url());
    QCOMPARE(stored.first().onFail, s("any"));
    QVERIFY(stored.first().enabled);
    QVERIFY(!stored.first().id.isEmpty());
    QVERIFY(stored.first().id != Connections::kMainId);
    QVERIFY(dialog->changed());
    QVERIFY(nameEdit(*dialog)->text().isEmpty());
    QVERIFY(addressEdit(*dialog)->text().isEmpty());

    ConnectionRow *row = rowNamed(*dialog, s("Studio PC"));
    QVERIFY(row);
    QCOMPARE(rows(*dialog).size(), 2);
    QVERIFY(labelTexts(row).contains(other.url()));
    QTRY_COMPARE(row->statusLabel()->text(), s("answers"));
    QVERIFY(other.requestCount("GET", s("/system_stats")) >= 1);
}

void TestConnectionsDialog::addByPairingAddress()
{
    FakeComfyUi shared(QHostAddress(s("127.0.0.3")));
    shared.setRequiredCode(s("WXYZ-2345"));
    auto dialog = open();
    QVERIFY(dialog);
    nameEdit(*dialog)->setText(s("Laptop"));
    addressEdit(*dialog)->setText(s(" 127.0.0.3:%1/k/wxyz-2345/ ").arg(shared.port()));

    ModalAnswerer::whenShown([](QWidget *modal) {
        auto *combo = modal->findChild<FailCombo *>();
        if (combo)
            combo->setCurrentIndex(2);
        ModalAnswerer::click(modal, s("Add PC"));
    });
    QTest::mouseClick(ModalAnswerer::button(dialog.get(), s("Add")), Qt::LeftButton);

    const QList<ComfyConnection> stored = Connections::extras();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().url, shared.url(s("WXYZ-2345")));
    QCOMPARE(stored.first().onFail, s("stop"));

    ConnectionRow *row = rowNamed(*dialog, s("Laptop"));
    QVERIFY(row);
    QVERIFY(labelTexts(row).contains(shared.url() + s("  (with pairing code)")));
    QTRY_COMPARE(row->statusLabel()->text(), s("answers"));
    QCOMPARE(shared.lastRequest("GET", s("/system_stats")).code, s("WXYZ-2345"));
    QVERIFY(!everyText(dialog.get()).contains(s("WXYZ"), Qt::CaseInsensitive));
}

void TestConnectionsDialog::returnInTheAddressFieldAdds()
{
    auto dialog = open();
    QVERIFY(dialog);
    addressEdit(*dialog)->setText(closedUrl("127.0.0.2"));
    ModalAnswerer::clickWhenShown(s("Add PC"));
    QTest::keyClick(addressEdit(*dialog), Qt::Key_Return);
    QCOMPARE(Connections::extras().size(), 1);
    QVERIFY(dialog->isVisible());
}

void TestConnectionsDialog::duplicateRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("addressMarked");

    // %1 is the port of the listed PCs, on which nothing listens.
    const QString taken = s("This port is already added: \"%1\" uses this address.");
    QTest::newRow("host in other letter case") << s("New") << s("HTTP://LocalHost:%1") << taken.arg(s("Studio"))
                                               << true;
    QTest::newRow("code in other letter case") << s("New") << s("127.0.0.9:%1/K/abcd-efgh")
                                               << taken.arg(s("Laptop")) << true;
    QTest::newRow("this PC") << s("New") << local.url().mid(7) << taken.arg(s("This PC")) << true;
    QTest::newRow("name in use") << s("STUDIO") << s("127.0.0.8:%1")
                                 << s("This name is already used. Choose another name.") << false;
    QTest::newRow("no address") << s("New") << s(" ")
                                << s("That address does not look right. Use the form 192.168.1.20:8188") << true;
}

void TestConnectionsDialog::duplicateRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, message);
    QFETCH(bool, addressMarked);

    Connections::setExtras({pc(s("c1"), s("Studio"), s("http://localhost:%1").arg(closed)),
                            pc(s("c2"), s("Laptop"), s("http://127.0.0.9:%1/k/ABCD-EFGH").arg(closed))});
    if (address.contains(s("%1")))
        address = address.arg(closed);
    const QByteArray before = raw().value(s("connections/extra")).toByteArray();
    auto dialog = open();
    QVERIFY(dialog);
    nameEdit(*dialog)->setText(name);
    addressEdit(*dialog)->setText(address);

    // A question would block the test; if one comes, it is cancelled and noted.
    const QuestionGuard guard(dialog.get());
    QTest::mouseClick(ModalAnswerer::button(dialog.get(), s("Add")), Qt::LeftButton);
    QVERIFY(!guard.asked);

    QLabel *notice = labelShowing(*dialog, message);
    QVERIFY(notice);
    QCOMPARE(notice->styleSheet(), s("color:#e5484d;"));
    QLineEdit *marked = addressMarked ? addressEdit(*dialog) : nameEdit(*dialog);
    QLineEdit *unmarked = addressMarked ? nameEdit(*dialog) : addressEdit(*dialog);
    QCOMPARE(marked->styleSheet(), s("border:1px solid #e5484d;"));
    QVERIFY(unmarked->styleSheet().isEmpty());
    QCOMPARE(raw().value(s("connections/extra")).toByteArray(), before);
    QVERIFY(!dialog->changed());
    QCOMPARE(rows(*dialog).size(), 3);

    // Typing in the marked field takes the mark and the message away.
    QTest::keyClick(marked, Qt::Key_X);
    QVERIFY(marked->styleSheet().isEmpty());
    QVERIFY(!notice->isVisible());
}

void TestConnectionsDialog::cancelledQuestionStoresNothing()
{
    auto dialog = open();
    QVERIFY(dialog);
    nameEdit(*dialog)->setText(s("Render"));
    addressEdit(*dialog)->setText(off(5));
    ModalAnswerer::closeWhenShown();
    QTest::mouseClick(ModalAnswerer::button(dialog.get(), s("Add")), Qt::LeftButton);
    QVERIFY(Connections::extras().isEmpty());
    QCOMPARE(nameEdit(*dialog)->text(), s("Render"));
    QCOMPARE(addressEdit(*dialog)->text(), off(5));
    QVERIFY(!dialog->changed());

    ModalAnswerer::clickWhenShown(s("Cancel"));
    QTest::mouseClick(ModalAnswerer::button(dialog.get(), s("Add")), Qt::LeftButton);
    QVERIFY(Connections::extras().isEmpty());
    QCOMPARE(addressEdit(*dialog)->text(), off(5));
}

void TestConnectionsDialog::defaultNamesAfterRemoval()
{
    auto dialog = open();
    QVERIFY(dialog);
    const auto addUnnamed = [&](const QString &address) {
        addressEdit(*dialog)->setText(address);
        ModalAnswerer::clickWhenShown(s("Add PC"));
        QTest::mouseClick(ModalAnswerer::button(dialog.get(), s("Add")), Qt::LeftButton);
    };
    const auto names = [] {
        QStringList out;
        for (const ComfyConnection &c : Connections::extras())
            out << c.name;
        return out;
    };

    addUnnamed(off(2));
    addUnnamed(off(3));
    QCOMPARE(names(), (QStringList{s("PC 2"), s("PC 3")}));

    ConnectionRow *first = rowNamed(*dialog, s("PC 2"));
    QVERIFY(first);
    QTest::mouseClick(rowButton(first, "Remove"), Qt::LeftButton);
    QCOMPARE(names(), QStringList{s("PC 3")});
    QTRY_VERIFY(!rowNamed(*dialog, s("PC 2")));
    QCOMPARE(rows(*dialog).size(), 2);

    // The freed name comes back; "PC 3" is not given twice.
    addUnnamed(off(4));
    QCOMPARE(names(), (QStringList{s("PC 3"), s("PC 2")}));
    addUnnamed(off(5));
    QCOMPARE(names(), (QStringList{s("PC 3"), s("PC 2"), s("PC 4")}));
    // Ids stay unique, and the removed PC's id is not handed out again.
    QStringList ids;
    for (const ComfyConnection &c : Connections::extras())
        ids << c.id;
    QCOMPARE(ids, (QStringList{s("c2"), s("c3"), s("c4")}));
}

void TestConnectionsDialog::editing()
{
    Connections::setExtras({pc(s("c1"), s("Studio"), off(2), true, s("stop")),
                            pc(s("c2"), s("Laptop"), off(3) + s("/k/ABCD-EFGH"), false)});
    auto dialog = open();
    QVERIFY(dialog);
    ConnectionRow *laptop = rowNamed(*dialog, s("Laptop"));
    QVERIFY(laptop);

    QStringList fields;
    QStringList errors;
    bool stayedOpen = false;
    ModalAnswerer::whenShown([&](QWidget *modal) {
        const QList<QLineEdit *> edits = modal->findChildren<QLineEdit *>();
        for (QLineEdit *e : edits)
            fields << e->text();
        // First another PC's address: refused in the dialog, which stays open.
        edits.at(1)->setText(off(2).mid(7));
        ModalAnswerer::click(modal, s("Save"));
        for (QLabel *l : modal->findChildren<QLabel *>()) {
            if (l->isVisible() && l->styleSheet() == s("color:#e5484d;"))
                errors << l->text();
        }
        edits.at(0)->setText(s("studio"));
        edits.at(1)->setText(off(9));
        ModalAnswerer::click(modal, s("Save"));
        for (QLabel *l : modal->findChildren<QLabel *>()) {
            if (l->isVisible() && l->styleSheet() == s("color:#e5484d;"))
                errors << l->text();
        }
        stayedOpen = modal->isVisible();
        // Then an emptied name, which keeps the stored one, and a new code.
        edits.at(0)->setText(s(" "));
        edits.at(1)->setText(off(3).mid(7) + s("/k/new-code-77"));
        ModalAnswerer::click(modal, s("Save"));
    });
    QTest::mouseClick(rowButton(laptop, "Edit"), Qt::LeftButton);

    // The address field is the one place that shows the code, without "http://".
    QCOMPARE(fields, (QStringList{s("Laptop"), off(3).mid(7) + s("/k/ABCD-EFGH")}));
    QCOMPARE(errors, (QStringList{s("This port is already added: \"Studio\" uses this address."),
                                  s("This name is already used. Choose another name.")}));
    QVERIFY(stayedOpen);

    const QList<ComfyConnection> stored = Connections::extras();
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(1).id, s("c2"));
    QCOMPARE(stored.at(1).name, s("Laptop"));
    QCOMPARE(stored.at(1).url, off(3) + s("/k/NEW-CODE-77"));
    QCOMPARE(stored.at(1).onFail, s("any"));
    QVERIFY(!stored.at(1).enabled);
    QCOMPARE(stored.at(0).name, s("Studio"));
    QVERIFY(dialog->changed());

    // Its own address may stay; cancelling stores nothing.
    ConnectionRow *studio = rowNamed(*dialog, s("Studio"));
    QVERIFY(studio);
    ModalAnswerer::whenShown([](QWidget *modal) {
        modal->findChildren<QLineEdit *>().at(0)->setText(s("Studio 2"));
        ModalAnswerer::click(modal, s("Save"));
    });
    QTest::mouseClick(rowButton(studio, "Edit"), Qt::LeftButton);
    QCOMPARE(Connections::extras().at(0).name, s("Studio 2"));
    QCOMPARE(Connections::extras().at(0).url, off(2));
    QCOMPARE(Connections::extras().at(0).onFail, s("stop"));

    studio = rowNamed(*dialog, s("Studio 2"));
    QVERIFY(studio);
    ModalAnswerer::whenShown([](QWidget *modal) {
        modal->findChildren<QLineEdit *>().at(0)->setText(s("Gone"));
        ModalAnswerer::click(modal, s("Cancel"));
    });
    QTest::mouseClick(rowButton(studio, "Edit"), Qt::LeftButton);
    QCOMPARE(Connections::extras().at(0).name, s("Studio 2"));
}

void TestConnectionsDialog::disconnectAndConnect()
{
    FakeComfyUi other(QHostAddress(s("127.0.0.2")));
    Connections::setExtras({pc(s("c1"), s("Studio"), other.url())});
    auto dialog = open();
    QVERIFY(dialog);
    ConnectionRow *row = rowNamed(*dialog, s("Studio"));
    QVERIFY(row);
    QTRY_COMPARE(row->statusLabel()->text(), s("answers"));
    QPushButton *toggle = rowButton(row, "Disconnect");
    QVERIFY(toggle);
    QVERIFY(toggle->toolTip().startsWith(s("Disconnect stops every profile from using this PC.")));
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!Connections::extras().first().enabled);
    QVERIFY(dialog->changed());

    QTRY_VERIFY(rowNamed(*dialog, s("Studio")) && rowNamed(*dialog, s("Studio")) != row);
    row = rowNamed(*dialog, s("Studio"));
    QCOMPARE(row->statusLabel()->text(), s("disconnected"));
    QVERIFY(rowButton(row, "Connect"));
    QVERIFY(!rowButton(row, "Disconnect"));
    QVERIFY(!row->findChild<FailCombo *>()->isEnabled());
    int disabledLabels = 0;
    for (QLabel *l : row->findChildren<QLabel *>()) {
        if (!l->isEnabled())
            ++disabledLabels;
    }
    QCOMPARE(disabledLabels, 2); // name and address
    // No check for a disconnected PC.
    other.clearRequests();
    QTest::mouseClick(ModalAnswerer::button(dialog.get(), s("Refresh")), Qt::LeftButton);
    QCOMPARE(rowNamed(*dialog, s("Studio"))->statusLabel()->text(), s("disconnected"));

    row = rowNamed(*dialog, s("Studio"));
    QTest::mouseClick(rowButton(row, "Connect"), Qt::LeftButton);
    QVERIFY(Connections::extras().first().enabled);
    QTRY_VERIFY(rowNamed(*dialog, s("Studio")) && rowButton(rowNamed(*dialog, s("Studio")), "Disconnect"));
    QTRY_COMPARE(rowNamed(*dialog, s("Studio"))->statusLabel()->text(), s("answers"));
    QCOMPARE(other.requestCount("GET", s("/system_stats")), 1);

    // Closed with the cross, the change is still reported.
    ModalAnswerer::clickClose(dialog.get());
    QVERIFY(!dialog->isVisible());
    QVERIFY(dialog->changed());
}

void TestConnectionsDialog::failReactionStored()
{
    Connections::setExtras({pc(s("c1"), s("Studio"), off(2), true, s("bogus"))});
    auto dialog = open();
    QVERIFY(dialog);
    auto *mainCombo = rows(*dialog).at(0)->findChild<FailCombo *>();
    auto *studioCombo = rowNamed(*dialog, s("Studio"))->findChild<FailCombo *>();
    // A stored value the combo does not know shows the first item, unstored.
    QCOMPARE(studioCombo->currentIndex(), 0);
    QCOMPARE(Connections::extras().first().onFail, s("bogus"));

    QVERIFY(choose(mainCombo, 1));
    QCOMPARE(raw().value(s("connections/mainOnFail")).toString(), s("stop"));
    QCOMPARE(Connections::allWithOff().first().onFail, s("stop"));
    QVERIFY(choose(studioCombo, 1));
    QCOMPARE(Connections::extras().first().onFail, s("main"));
    QVERIFY(dialog->changed());
    // No rebuild follows a choice.
    QCOMPARE(rowNamed(*dialog, s("Studio"))->findChild<FailCombo *>(), studioCombo);

    // Choosing the reaction that is already chosen still counts as a change.
    dialog.reset();
    raw().remove(s("connections/mainOnFail"));
    dialog = open();
    QVERIFY(dialog);
    QVERIFY(!dialog->changed());
    QVERIFY(choose(rows(*dialog).at(0)->findChild<FailCombo *>(), 0));
    QCOMPARE(raw().value(s("connections/mainOnFail")).toString(), s("any"));
    QVERIFY(dialog->changed());
}

void TestConnectionsDialog::refreshAloneIsAChange()
{
    auto dialog = open();
    QVERIFY(dialog);
    QTRY_COMPARE(rows(*dialog).at(0)->statusLabel()->text(), s("answers"));
    local.clearRequests();
    QTest::mouseClick(ModalAnswerer::button(dialog.get(), s("Refresh")), Qt::LeftButton);
    QVERIFY(dialog->changed());
    QCOMPARE(rows(*dialog).at(0)->statusLabel()->text(), s("checking..."));
    QVERIFY(local.waitForRequest("GET", s("/system_stats")));
    ModalAnswerer::clickClose(dialog.get());
    QVERIFY(dialog->changed());
}

void TestConnectionsDialog::findOnThisPc_data()
{
    QTest::addColumn<int>("servers");   // fake servers besides this PC's, listed by the system
    QTest::addColumn<bool>("addedOnLocalhost"); // the lowest of them already added as "localhost"
    QTest::addColumn<int>("filled");    // index among the sorted extra servers, -1 for none
    QTest::addColumn<QList<int>>("named"); // indexes the message names
    QTest::addColumn<QString>("message");

    QTest::newRow("two more") << 2 << false << 0 << QList<int>{1} << QString();
    QTest::newRow("one more") << 1 << false << 0 << QList<int>{} << QString();
    QTest::newRow("one more, added as localhost")
        << 1 << true << -1 << QList<int>{}
        << s("Every ComfyUI on this PC is already in the list. Start the other one, then try again.");
    QTest::newRow("three more, one added") << 3 << true << 1 << QList<int>{2} << QString();
    QTest::newRow("only this PC's") << 0 << false << -1 << QList<int>{}
                                    << s("Every ComfyUI on this PC is already in the list. Start the other one, "
                                         "then try again.");
    QTest::newRow("none at all") << -1 << false << -1 << QList<int>{}
                                 << s("No ComfyUI found on this PC. Open ComfyUI first.");
}

void TestConnectionsDialog::findOnThisPc()
{
    QFETCH(int, servers);
    QFETCH(bool, addedOnLocalhost);
    QFETCH(int, filled);
    QFETCH(QList<int>, named);
    QFETCH(QString, message);

    std::vector<std::unique_ptr<FakeComfyUi>> more;
    for (int i = 0; i < servers; ++i)
        more.push_back(std::make_unique<FakeComfyUi>());
    std::sort(more.begin(), more.end(), [](const auto &a, const auto &b) { return a->port() < b->port(); });
    QList<quint16> listening;
    if (servers >= 0)
        listening << local.port();
    for (const auto &f : more)
        listening << f->port();
    if (listening.isEmpty())
        listening << closedPort();
    std::sort(listening.begin(), listening.end());
    if (addedOnLocalhost)
        Connections::setExtras({pc(s("c1"), s("Second"), s("http://localhost:%1").arg(more.front()->port()))});

    QTemporaryDir root;
    QVERIFY(ShareTestTools::writeListeningTable(root.path(), listening));
    auto dialog = open();
    QVERIFY(dialog);
    dialog->localFinder()->setSystemRoot(root.path());
    QPushButton *find = qobject_cast<QPushButton *>(ModalAnswerer::button(dialog.get(), s("Find on this PC")));
    QVERIFY(find);
    QCOMPARE(find->toolTip(), s("Finds another ComfyUI on this PC and fills in its address."));
    QSignalSpy finished(dialog->localFinder(), &ComfyFinder::finished);
    QTest::mouseClick(find, Qt::LeftButton);
    QCOMPARE(find->text(), s("Looking..."));
    QVERIFY(!find->isEnabled());
    QVERIFY(finished.wait(20000));
    QCOMPARE(find->text(), s("Find on this PC"));
    QVERIFY(find->isEnabled());

    if (filled >= 0) {
        const quint16 port = more.at(size_t(filled))->port();
        QCOMPARE(nameEdit(*dialog)->text(), s("ComfyUI port %1").arg(port));
        QCOMPARE(addressEdit(*dialog)->text(), s("127.0.0.1:%1").arg(port));
    } else {
        QVERIFY(nameEdit(*dialog)->text().isEmpty());
        QVERIFY(addressEdit(*dialog)->text().isEmpty());
    }
    if (!named.isEmpty()) {
        QStringList ports;
        for (const int i : named)
            ports << QString::number(more.at(size_t(i))->port());
        message = s("More found on port %1. Click Add, then Find on this PC again for the next one.")
                      .arg(ports.join(s(", ")));
    }
    QLabel *notice = visibleNotice(*dialog, s("color:#e8a33d;"));
    if (message.isEmpty()) {
        QVERIFY(!notice);
    } else {
        QVERIFY(notice);
        QCOMPARE(notice->text(), message);
    }
    // Nothing is added until the user clicks Add.
    QCOMPARE(Connections::extras().size(), addedOnLocalhost ? 1 : 0);
}

void TestConnectionsDialog::findWhileLookingDoesNothing()
{
    QTemporaryDir root;
    QVERIFY(ShareTestTools::writeListeningTable(root.path(), {local.port()}));
    auto dialog = open();
    QVERIFY(dialog);
    dialog->localFinder()->setSystemRoot(root.path());
    QSignalSpy finished(dialog->localFinder(), &ComfyFinder::finished);
    dialog->findOnThisPc();
    dialog->findOnThisPc();
    QVERIFY(finished.wait(20000));
    QTest::qWait(200);
    QCOMPARE(finished.size(), 1);
}

void TestConnectionsDialog::failedChecks_data()
{
    QTest::addColumn<Response>("response");
    QTest::newRow("silent") << Response::hang();
    QTest::newRow("garbage") << Response::text(200, "<html>hello</html>", "text/html");
    QTest::newRow("HTTP error") << Response::text(500, "500: Internal Server Error");
    QTest::newRow("redirect") << [] {
        Response r = Response::empty(301);
        r.headers.append(qMakePair(QByteArray("Location"), QByteArray("http://127.0.0.1:1/system_stats")));
        return r;
    }();
    QTest::newRow("body over 1 MiB") << Response::streamed(3 * 1024 * 1024, "application/json");
}

void TestConnectionsDialog::failedChecks()
{
    QFETCH(Response, response);
    // Only the silent server waits for the time-out; a shorter one keeps the test short.
    Timing::setScale(0.05);
    AppSettings::instance().setComfyUrl(closedUrl());
    FakeComfyUi remote(QHostAddress(s("127.0.0.2")));
    FakeComfyUi shared(QHostAddress(s("127.0.0.3")));
    remote.script("GET", s("/system_stats"), response);
    shared.script("GET", s("/system_stats"), response);
    const QString remoteAdvice = s("%1 does not answer. Check: ComfyUI runs there with --listen, the firewall allows "
                                   "it, same network, address and port right.")
                                     .arg(remote.url());
    const QString sharedAdvice = s("No answer. Check: Share this PC is on, ComfyUI is running, the code is current, "
                                   "same network. Blocked after wrong codes? Wait 5 minutes, or switch sharing off "
                                   "and on.");
    const QColor bad = Theme::tokens(ThemeMode::Dark).bad;

    // This PC alone: no advice for an address on this PC.
    auto dialog = open();
    QVERIFY(dialog);
    ConnectionRow *mainRow = rows(*dialog).at(0);
    QTRY_COMPARE(mainRow->statusLabel()->text(), s("does not answer"));
    QCOMPARE(colour(mainRow->statusLabel()), colourOf(bad));
    QVERIFY(!visibleNotice(*dialog, s("color:#e8a33d;")));

    Connections::setExtras({pc(s("c1"), s("Studio"), remote.url())});
    QTest::mouseClick(ModalAnswerer::button(dialog.get(), s("Refresh")), Qt::LeftButton);
    ConnectionRow *row = rowNamed(*dialog, s("Studio"));
    QVERIFY(row);
    QTRY_COMPARE(row->statusLabel()->text(), s("does not answer"));
    QCOMPARE(colour(row->statusLabel()), colourOf(bad));
    QTRY_VERIFY(visibleNotice(*dialog, s("color:#e8a33d;")));
    QCOMPARE(visibleNotice(*dialog, s("color:#e8a33d;"))->text(), remoteAdvice);

    Connections::setExtras({pc(s("c2"), s("Laptop"), shared.url(s("ABCD-EFGH")))});
    QTest::mouseClick(ModalAnswerer::button(dialog.get(), s("Refresh")), Qt::LeftButton);
    // The rebuild hides the old advice.
    QVERIFY(!visibleNotice(*dialog, s("color:#e8a33d;")));
    row = rowNamed(*dialog, s("Laptop"));
    QVERIFY(row);
    QTRY_COMPARE(row->statusLabel()->text(), s("does not answer"));
    QTRY_VERIFY(visibleNotice(*dialog, s("color:#e8a33d;")));
    QCOMPARE(visibleNotice(*dialog, s("color:#e8a33d;"))->text(), sharedAdvice);
    QVERIFY(!everyText(dialog.get()).contains(s("ABCD")));
}

void TestConnectionsDialog::lateAnswerOfARebuiltRowIsDropped()
{
    FakeComfyUi remote(QHostAddress(s("127.0.0.2")));
    // The first check would fail late and show its advice; the one after the rebuild answers.
    Response late = Response::text(500, "busy");
    late.delayMs = 300;
    remote.script("GET", s("/system_stats"), late, 1);
    Connections::setExtras({pc(s("c1"), s("Studio"), remote.url())});
    auto dialog = open();
    QVERIFY(dialog);
    QVERIFY(remote.waitForRequest("GET", s("/system_stats")));
    QTest::mouseClick(ModalAnswerer::button(dialog.get(), s("Refresh")), Qt::LeftButton);
    ConnectionRow *row = rowNamed(*dialog, s("Studio"));
    QTRY_COMPARE(row->statusLabel()->text(), s("answers"));
    // Past the late answer's delay.
    QTest::qWait(500);
    QCOMPARE(row->statusLabel()->text(), s("answers"));
    QVERIFY(!visibleNotice(*dialog, s("color:#e8a33d;")));
}

void TestConnectionsDialog::manyPcsScroll()
{
    QList<ComfyConnection> list;
    for (int i = 1; i <= 30; ++i)
        list << pc(s("c%1").arg(i), s("PC %1").arg(i + 1), off(i + 1), i % 3 != 0);
    Connections::setExtras(list);
    QWidget window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ConnectionsDialog dialog(&window);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(rows(dialog).size(), 31);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    const int limit = int(dialog.screen()->availableGeometry().height() * 0.88);
    QTRY_VERIFY(dialog.height() <= limit);
    QVERIFY(dialog.width() >= 780);
    auto *scroll = dialog.findChild<QScrollArea *>();
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // Centred on the parent window.
    const QPoint centre = window.mapToGlobal(window.rect().center());
    QVERIFY(qAbs(dialog.frameGeometry().center().x() - centre.x()) <= 2);
    QVERIFY(qAbs(dialog.frameGeometry().center().y() - centre.y()) <= 2);
}

QV_TEST_MAIN(TestConnectionsDialog)
#include "tst_ConnectionsDialog.moc"
