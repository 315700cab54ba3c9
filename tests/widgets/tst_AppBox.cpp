/*
 * Opens AppBox dialogs and answers them as a user would, checking captions, order, styling,
 * results and text entry. exec() and the static calls block until the box closes, so an answer has
 * to be armed through ModalAnswerer first and acts from inside that wait. The helpers find widgets
 * by traits such as object name, word wrap or fixed size, so changing those in AppBox shows up
 * here as a missing or wrong widget. Table-driven cases get their rows from the matching _data
 * slot.
 */
#include "support/TestMain.h"
#include "support/ModalAnswerer.h"
#include "widgets/AppBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

// Lets these types be used as test table columns, which store their values through Qt's meta-type
// system.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)
Q_DECLARE_METATYPE(QMessageBox::Icon)

namespace {

// Both enums travel through the tables as int columns and are cast back in the test, so they need
// no meta-type declaration.
enum class Answer { Escape, Cross, Click };
enum class Kind { Information, Warning, Question };

// The box's row buttons from left to right (the close cross left out).
QList<QPushButton *> rowButtons(QWidget *box)
{
    QList<QPushButton *> list;
    // findChildren follows the object tree, which says nothing about the position on screen; hence
    // the sort below.
    const QList<QPushButton *> all = box->findChildren<QPushButton *>();
    for (QPushButton *b : all) {
        if (b->objectName() != QLatin1String("closeX"))
            list.append(b);
    }
    // x() means something only after the layout has run. Callers that depend on the order must
    // show the box first, as order() does; standardButton() uses just the count.
    std::sort(list.begin(), list.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    return list;
}

// Knows the message by its word wrap and takes the first label that has it. Gives null when no
// label wraps, so callers check before use.
QLabel *messageLabel(QWidget *box)
{
    const QList<QLabel *> labels = box->findChildren<QLabel *>();
    for (QLabel *l : labels) {
        if (l->wordWrap())
            return l;
    }
    return nullptr;
}

// Knows the badge by its fixed size: minimum and maximum must both be 36 x 36. Null when there is
// no such label.
QLabel *badgeLabel(QWidget *box)
{
    const QList<QLabel *> labels = box->findChildren<QLabel *>();
    for (QLabel *l : labels) {
        if (l->minimumSize() == QSize(36, 36) && l->maximumSize() == QSize(36, 36))
            return l;
    }
    return nullptr;
}

// Arms the reply and returns at once; call it before the box opens, since the opening call does
// not come back until the box is closed. The caption counts for Click alone.
void answer(Answer how, const QString &caption = QString())
{
    switch (how) {
    case Answer::Escape:
        ModalAnswerer::escapeWhenShown();
        break;
    case Answer::Cross:
        ModalAnswerer::closeWhenShown();
        break;
    case Answer::Click:
        ModalAnswerer::clickWhenShown(caption);
        break;
    }
}

} // namespace

// Qt Test runs each private slot as a case. A slot ending in _data is not a case itself: it is
// called first to fill the table, and its partner then runs once per row.
class tst_AppBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void standardButton_data();
    void standardButton();
    void order_data();
    void order();
    void staticResult_data();
    void staticResult();
    void customButtons_data();
    void customButtons();
    void defaultButton();
    void badge_data();
    void badge();
    void textIsPlain();
    void widthBounds();
    void getText_data();
    void getText();
    void getTextLabelIsPlain();
    void parentGoneWhileOpen();
};

// One row per button. The style class is compared with the button's object name, and an empty one
// means the button has no name. Cancel and No reject the dialog, the other rows accept it.
void tst_AppBox::standardButton_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("styleClass");
    QTest::addColumn<int>("dialogCode");

    QTest::newRow("cancel") << QMessageBox::Cancel << "Cancel" << "" << int(QDialog::Rejected);
    QTest::newRow("no") << QMessageBox::No << "No" << "" << int(QDialog::Rejected);
    QTest::newRow("discard") << QMessageBox::Discard << "Discard" << "danger" << int(QDialog::Accepted);
    QTest::newRow("save") << QMessageBox::Save << "Save" << "primary" << int(QDialog::Accepted);
    QTest::newRow("yes") << QMessageBox::Yes << "Yes" << "primary" << int(QDialog::Accepted);
    QTest::newRow("ok") << QMessageBox::Ok << "OK" << "primary" << int(QDialog::Accepted);
    // Apply borrows the caption, style and accept code of OK but keeps its identity:
    // standardResult() must still give Apply, not Ok.
    QTest::newRow("other value reads as OK") << QMessageBox::Apply << "OK" << "primary" << int(QDialog::Accepted);
}

// Caption, style class and role of each standard button, and what a click on it gives.
void tst_AppBox::standardButton()
{
    QFETCH(QMessageBox::StandardButton, button);
    QFETCH(QString, caption);
    QFETCH(QString, styleClass);
    QFETCH(int, dialogCode);

    // No flags are passed, so the box starts without row buttons and the one added next is the
    // only one a click can find.
    AppBox box(QMessageBox::Information, QStringLiteral("T"), QStringLiteral("text"), {}, nullptr);
    QVERIFY(rowButtons(&box).isEmpty());
    QPushButton *push = box.addButton(button);
    QCOMPARE(rowButtons(&box).size(), 1);
    QCOMPARE(push->text(), caption);
    QCOMPARE(push->objectName(), styleClass);
    QCOMPARE(push->minimumWidth(), 96);
    QCOMPARE(push->cursor().shape(), Qt::PointingHandCursor);

    ModalAnswerer::clickWhenShown(caption);
    QCOMPARE(box.exec(), dialogCode);
    // The dialog code alone cannot name the button, as Save, Yes and OK all give Accepted; these
    // two checks do.
    QCOMPARE(box.clickedButton(), push);
    QCOMPARE(box.standardResult(), button);
}

void tst_AppBox::order_data()
{
    QTest::addColumn<QMessageBox::StandardButtons>("buttons");
    QTest::addColumn<QStringList>("captions");

    QTest::newRow("question") << (QMessageBox::Yes | QMessageBox::No) << QStringList{QStringLiteral("No"), QStringLiteral("Yes")};
    QTest::newRow("yes save cancel") << (QMessageBox::Yes | QMessageBox::Save | QMessageBox::Cancel)
                                     << QStringList{QStringLiteral("Cancel"), QStringLiteral("Save"), QStringLiteral("Yes")};
    // The full order from the left is Cancel, No, Discard, Save, Yes, OK. Smaller sets keep it and
    // leave gaps out: Yes, Save and Cancel show as Cancel, Save, Yes.
    QTest::newRow("all six") << QMessageBox::StandardButtons(QMessageBox::Ok | QMessageBox::Yes | QMessageBox::Save
                                                             | QMessageBox::Discard | QMessageBox::No
                                                             | QMessageBox::Cancel)
                             << QStringList{QStringLiteral("Cancel"), QStringLiteral("No"), QStringLiteral("Discard"), QStringLiteral("Save"), QStringLiteral("Yes"), QStringLiteral("OK")};
    // In the constructor's flags Apply, Help and Abort produce no button, so OK stands alone. This
    // differs from addButton(Apply), which does add one that reads OK.
    QTest::newRow("other flags ignored")
        << (QMessageBox::Ok | QMessageBox::Apply | QMessageBox::Help | QMessageBox::Abort) << QStringList{QStringLiteral("OK")};
    QTest::newRow("none") << QMessageBox::StandardButtons() << QStringList{};
}

// Buttons sit right-aligned in the fixed order, whatever order the flags name them in.
void tst_AppBox::order()
{
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(QStringList, captions);

    AppBox box(QMessageBox::Question, QStringLiteral("T"), QStringLiteral("text"), buttons, nullptr);
    box.show();
    // The positions are compared next, so the box must really be on screen and laid out. show() is
    // used instead of exec() to keep control here.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QList<QPushButton *> row = rowButtons(&box);
    QStringList shown;
    for (QPushButton *b : row)
        shown << b->text();
    QCOMPARE(shown, captions);
    // Six buttons of at least 96 px need 576 px, more than the box's 560 px maximum, so free space
    // on the left is expected of short rows only. QRect::right() is x + width - 1, hence the extra
    // 1: in a box 420 px wide the last button ends at 401.
    if (!row.isEmpty() && row.size() <= 3) {
        // Right-aligned behind a stretch: the last button ends at the right content margin.
        QCOMPARE(row.last()->geometry().right(), box.width() - 18 - 1);
        // Starting beyond the 18 px left margin shows that the stretch took the spare width, not
        // the buttons.
        QVERIFY(row.first()->x() > 18);
    }
    box.hide();
}

// Closing without a click follows one rule, whatever the kind of box: Cancel if it was offered,
// else No if offered, else Ok. A click gives the clicked button.
void tst_AppBox::staticResult_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QMessageBox::StandardButtons>("buttons");
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QMessageBox::StandardButton>("expected");

    const QMessageBox::StandardButtons yesNo = QMessageBox::Yes | QMessageBox::No;
    const QMessageBox::StandardButtons ok = QMessageBox::Ok;
    // Turns the enums into the int columns, so the rows below stay type-checked by the lambda's
    // parameters.
    auto row = [](const char *name, Kind k, QMessageBox::StandardButtons b, Answer a, const char *cap,
                  QMessageBox::StandardButton e) {
        QTest::newRow(name) << int(k) << b << int(a) << QString::fromLatin1(cap) << e;
    };
    row("question escape", Kind::Question, yesNo, Answer::Escape, "", QMessageBox::No);
    row("question cross", Kind::Question, yesNo, Answer::Cross, "", QMessageBox::No);
    row("question yes", Kind::Question, yesNo, Answer::Click, "Yes", QMessageBox::Yes);
    row("question no", Kind::Question, yesNo, Answer::Click, "No", QMessageBox::No);
    row("information escape", Kind::Information, ok, Answer::Escape, "", QMessageBox::Ok);
    row("information cross", Kind::Information, ok, Answer::Cross, "", QMessageBox::Ok);
    row("warning escape", Kind::Warning, ok, Answer::Escape, "", QMessageBox::Ok);
    row("warning cross", Kind::Warning, ok, Answer::Cross, "", QMessageBox::Ok);
    // Yes, No and Cancel are all offered here; the cross gives Cancel because it is looked at
    // before No.
    row("cancel wins over no", Kind::Question, yesNo | QMessageBox::Cancel, Answer::Cross, "",
        QMessageBox::Cancel);
    row("cancel offered escape", Kind::Warning, ok | QMessageBox::Cancel, Answer::Escape, "",
        QMessageBox::Cancel);
    // Ok can come back without an OK button in the box. A caller offering Yes and Save must
    // therefore not read Ok as a choice the user clicked.
    row("ok although not offered", Kind::Information, QMessageBox::Yes | QMessageBox::Save, Answer::Escape, "",
        QMessageBox::Ok);
    row("no buttons at all", Kind::Information, QMessageBox::StandardButtons(), Answer::Cross, "",
        QMessageBox::Ok);
    row("discard clicked", Kind::Warning, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
        Answer::Click, "Discard", QMessageBox::Discard);
    row("cancel clicked", Kind::Warning, QMessageBox::Save | QMessageBox::Cancel, Answer::Click, "Cancel",
        QMessageBox::Cancel);
}

void tst_AppBox::staticResult()
{
    QFETCH(int, kind);
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(int, how);
    QFETCH(QString, caption);
    QFETCH(QMessageBox::StandardButton, expected);

    QWidget window;
    window.resize(640, 480);
    window.show();
    // Must come before the switch: the static calls below return only once the box has been
    // answered.
    answer(Answer(how), caption);
    // No row expects NoButton, so a call that did not set the result fails the comparison.
    QMessageBox::StandardButton got = QMessageBox::NoButton;
    const QString title = QStringLiteral("Title");
    const QString text = QStringLiteral("Message");
    switch (Kind(kind)) {
    case Kind::Information:
        got = AppBox::information(&window, title, text, buttons);
        break;
    case Kind::Warning:
        got = AppBox::warning(&window, title, text, buttons);
        break;
    case Kind::Question:
        got = AppBox::question(&window, title, text, buttons);
        break;
    }
    QCOMPARE(got, expected);
}

// The clicked column tells apart ends that share a dialog code: the cross and "Keep going" both
// reject, but only the second has a clicked button.
void tst_AppBox::customButtons_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("dialogCode");
    QTest::addColumn<QString>("clicked"); // empty: none

    QTest::newRow("cross") << int(Answer::Cross) << "" << int(QDialog::Rejected) << "";
    QTest::newRow("escape") << int(Answer::Escape) << "" << int(QDialog::Rejected) << "";
    QTest::newRow("reject role") << int(Answer::Click) << "Keep going" << int(QDialog::Rejected) << "Keep going";
    QTest::newRow("no role") << int(Answer::Click) << "Not now" << int(QDialog::Rejected) << "Not now";
    QTest::newRow("accept role") << int(Answer::Click) << "Use it" << int(QDialog::Accepted) << "Use it";
    QTest::newRow("yes role") << int(Answer::Click) << "Sure" << int(QDialog::Accepted) << "Sure";
    // Accepted does not mean harmless: a destructive button accepts as well, so callers with
    // several accepting buttons have to ask clickedButton().
    QTest::newRow("destructive role") << int(Answer::Click) << "Delete all" << int(QDialog::Accepted)
                                      << "Delete all";
    QTest::newRow("action role") << int(Answer::Click) << "Open folder" << int(QDialog::Accepted)
                                 << "Open folder";
}

// A box with the caller's own buttons: roles decide accept or reject, clickedButton names the button.
void tst_AppBox::customButtons()
{
    QFETCH(int, how);
    QFETCH(QString, caption);
    QFETCH(int, dialogCode);
    QFETCH(QString, clicked);

    AppBox box(QMessageBox::Warning, QStringLiteral("T"), QStringLiteral("Choose"), {}, nullptr);
    QPushButton *keep = box.addButton(QStringLiteral("Keep going"), QMessageBox::RejectRole);
    QPushButton *notNow = box.addButton(QStringLiteral("Not now"), QMessageBox::NoRole);
    QPushButton *use = box.addButton(QStringLiteral("Use it"), QMessageBox::AcceptRole);
    QPushButton *sure = box.addButton(QStringLiteral("Sure"), QMessageBox::YesRole);
    QPushButton *del = box.addButton(QStringLiteral("Delete all"), QMessageBox::DestructiveRole);
    QPushButton *open = box.addButton(QStringLiteral("Open folder"), QMessageBox::ActionRole);
    // Style follows the role separately from the dialog code: "Open folder" accepts like "Use it"
    // but gets no style name.
    QCOMPARE(keep->objectName(), QString());
    QCOMPARE(notNow->objectName(), QString());
    QCOMPARE(use->objectName(), QStringLiteral("primary"));
    QCOMPARE(sure->objectName(), QStringLiteral("primary"));
    QCOMPARE(del->objectName(), QStringLiteral("danger"));
    QCOMPARE(open->objectName(), QString());
    // Null before the box has run, the same value that a close without a click leaves.
    QCOMPARE(box.clickedButton(), nullptr);

    answer(Answer(how), caption);
    QCOMPARE(box.exec(), dialogCode);
    if (clicked.isEmpty()) {
        QCOMPARE(box.clickedButton(), nullptr);
        // No standard button offered: the fallback is Ok.
        QCOMPARE(box.standardResult(), QMessageBox::Ok);
    } else {
        QVERIFY(box.clickedButton());
        QCOMPARE(box.clickedButton()->text(), clicked);
    }
}

void tst_AppBox::defaultButton()
{
    QWidget window;
    window.resize(640, 480);
    window.show();
    // Noted inside the callback and checked after the call. A failing QVERIFY in the lambda would
    // just leave the lambda, with the box still open and waiting.
    bool wasDefault = false;
    bool hadFocus = false;
    ModalAnswerer::whenShown([&](QWidget *m) {
        QAbstractButton *yes = ModalAnswerer::button(m, QStringLiteral("Yes"));
        // If the button is missing the cast gives null and wasDefault stays false, so the case
        // fails instead of crashing.
        auto *push = qobject_cast<QPushButton *>(yes);
        wasDefault = push && push->isDefault();
        // Asks the box for its own focus child, which works even when the window system has not
        // made the box active.
        hadFocus = m->focusWidget() == yes;
        // Return presses the default button.
        QTest::keyClick(m, Qt::Key_Return);
    });
    // The expected Yes can come only from the key press on the default button; closing this box
    // without a click would give No.
    const auto got = AppBox::question(&window, QStringLiteral("T"), QStringLiteral("Go?"),
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    QVERIFY(wasDefault);
    QVERIFY(hadFocus);
    QCOMPARE(got, QMessageBox::Yes);

    AppBox box(QMessageBox::Information, QStringLiteral("T"), QStringLiteral("x"), QMessageBox::Ok, nullptr);
    // A null default must leave the box usable and must not count as a click.
    box.setDefaultButton(nullptr); // ignored
    QCOMPARE(box.clickedButton(), nullptr);
}

// The glyph is the badge's text and the kind is a dynamic property on the label.
void tst_AppBox::badge_data()
{
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<QString>("kind");

    QTest::newRow("warning") << QMessageBox::Warning << "!" << "warn";
    QTest::newRow("critical") << QMessageBox::Critical << QStringLiteral("\u00d7") << "bad";
    QTest::newRow("question") << QMessageBox::Question << "?" << "accent";
    QTest::newRow("information") << QMessageBox::Information << "i" << "accent";
    // NoIcon still shows a badge, the same one as Information.
    QTest::newRow("no icon") << QMessageBox::NoIcon << "i" << "accent";
}

void tst_AppBox::badge()
{
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QString, glyph);
    QFETCH(QString, kind);

    AppBox box(icon, QStringLiteral("T"), QStringLiteral("text"), QMessageBox::Ok, nullptr);
    QLabel *badge = badgeLabel(&box);
    QVERIFY(badge);
    QCOMPARE(badge->text(), glyph);
    QCOMPARE(badge->property("kind").toString(), kind);
}

// Names from outside show as typed: no markup, no images loaded.
void tst_AppBox::textIsPlain()
{
    // Holds a tag with an image, paired tags and an entity, so each way of reading it as rich text
    // would alter what is seen.
    const QString hostile = QStringLiteral("Scene <img src=\"x.png\"> <b>bold</b> &amp; more");
    AppBox box(QMessageBox::Warning, hostile, hostile, QMessageBox::Ok, nullptr);
    QLabel *message = messageLabel(&box);
    QVERIFY(message);
    // text() returns the source string in either format, so the format check that follows is the
    // one that settles how it is drawn.
    QCOMPARE(message->text(), hostile);
    QCOMPARE(message->textFormat(), Qt::PlainText);
    QVERIFY(message->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

    // The title is a separate label, found by name, and needs the plain format set on its own.
    auto *title = box.findChild<QLabel *>(QStringLiteral("cardTitle"));
    QVERIFY(title);
    QCOMPARE(title->text(), hostile);
    QCOMPARE(title->textFormat(), Qt::PlainText);

    // Shown as plain text the markup takes room; read as rich text it would shrink to "Scene bold & more".
    QLabel rich(hostile);
    rich.setTextFormat(Qt::RichText);
    // Either measure will do, because a wrapping label may suggest a narrow width and grow in
    // height instead. At 300 px the visible markup then needs more lines than the rich text.
    QVERIFY(message->sizeHint().width() > rich.sizeHint().width() || message->heightForWidth(300)
                                                                         > rich.heightForWidth(300));
}

// 200 letters without a space give word wrap nowhere to break, and the limits must still be 420
// and 560 px.
void tst_AppBox::widthBounds()
{
    AppBox box(QMessageBox::Information, QStringLiteral("T"), QString(200, QLatin1Char('w')), QMessageBox::Ok,
               nullptr);
    QCOMPARE(box.minimumWidth(), 420);
    QCOMPARE(box.maximumWidth(), 560);
}

// Rows cover the ways out of the dialog, with and without the ok pointer. Accepting returns the
// text as it stands in the field, any other way a null string.
void tst_AppBox::getText_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("typed"); // null: leave the text as it is
    QTest::addColumn<QString>("action"); // "OK", "Cancel", "escape", "cross", "return"
    QTest::addColumn<bool>("passOk");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("expected");

    // A null QString, unlike the "" in the rows, which is empty but not null. As typed text it
    // means no typing, as the expected value it means not accepted.
    const QString none;
    QTest::newRow("ok keeps text") << "start" << none << "OK" << true << true << "start";
    // Spaces around the text are kept, so a caller that wants a trimmed name has to trim it.
    QTest::newRow("ok typed untrimmed") << "start" << "  new name " << "OK" << true << true << "  new name ";
    QTest::newRow("return accepts") << "start" << "typed" << "return" << true << true << "typed";
    QTest::newRow("cancel") << "start" << "typed" << "Cancel" << true << false << none;
    QTest::newRow("escape") << "start" << none << "escape" << true << false << none;
    QTest::newRow("cross") << "start" << none << "cross" << true << false << none;
    QTest::newRow("ok without flag") << "start" << "x" << "OK" << false << true << "x";
    QTest::newRow("cancel without flag") << "start" << none << "Cancel" << false << false << none;
    // An accepted empty field gives "" and not null, so a caller can tell it from Cancel even
    // without the ok flag.
    QTest::newRow("empty accepted") << "" << none << "OK" << true << true << "";
}

void tst_AppBox::getText()
{
    QFETCH(QString, initial);
    QFETCH(QString, typed);
    QFETCH(QString, action);
    QFETCH(bool, passOk);
    QFETCH(bool, accepted);
    QFETCH(QString, expected);

    QWidget window;
    window.resize(640, 480);
    window.show();

    // Filled in while the box is open and checked after getText() has returned, as in
    // defaultButton().
    bool allSelected = false;
    bool editFocused = false;
    int minWidth = 0;
    ModalAnswerer::whenShown([&](QWidget *m) {
        auto *edit = m->findChild<QLineEdit *>();
        // The initial text must be preselected, so that typing replaces it. For the empty initial
        // text both sides are empty and the check holds by itself.
        allSelected = edit && edit->selectedText() == edit->text();
        editFocused = edit && m->focusWidget() == edit;
        minWidth = m->minimumWidth();
        // isNull() and not isEmpty(): an empty typed text would be a real edit that clears the
        // field.
        if (!typed.isNull())
            ModalAnswerer::setLineText(m, typed);
        // Three words stand for keys or the cross; any other action is taken as the caption of the
        // button to click. Return is sent to the line edit, where the focus is.
        if (action == QLatin1String("escape"))
            ModalAnswerer::pressEscape(m);
        else if (action == QLatin1String("cross"))
            ModalAnswerer::clickClose(m);
        else if (action == QLatin1String("return"))
            QTest::keyClick(edit, Qt::Key_Return);
        else
            ModalAnswerer::click(m, action);
    });

    // Starts as the opposite of what is expected, so getText() has to write it. In the "cancel"
    // row it begins true and must come back false.
    bool ok = !accepted;
    const QString got = AppBox::getText(&window, QStringLiteral("Rename"), QStringLiteral("New name:"), initial,
                                        passOk ? &ok : nullptr);
    QVERIFY(allSelected);
    QVERIFY(editFocused);
    QCOMPARE(minWidth, 420);
    QCOMPARE(got, expected);
    // Compared separately because QString treats null and empty as equal, so the line above would
    // let "" pass for null.
    QCOMPARE(got.isNull(), expected.isNull());
    if (passOk)
        QCOMPARE(ok, accepted);
}

void tst_AppBox::getTextLabelIsPlain()
{
    const QString hostile = QStringLiteral("<b>Profile</b> <img src=\"y.png\">");
    QString labelText;
    Qt::TextFormat format = Qt::AutoText;
    QString okClass;
    // Everything is copied out while the box is open, because its labels do not outlive the call.
    ModalAnswerer::whenShown([&](QWidget *m) {
        const QList<QLabel *> labels = m->findChildren<QLabel *>();
        for (QLabel *l : labels) {
            // Skips the title by name; of the remaining labels the last one found is kept, which
            // works as long as the prompt is the only other label.
            if (l->objectName() != QLatin1String("cardTitle")) {
                labelText = l->text();
                format = l->textFormat();
            }
        }
        if (QAbstractButton *b = ModalAnswerer::button(m, QStringLiteral("OK")))
            okClass = b->objectName();
        // Without this the call below would never return. The result is not looked at, so the way
        // of closing does not matter.
        ModalAnswerer::pressEscape(m);
    });
    AppBox::getText(nullptr, QStringLiteral("T"), hostile, QString(), nullptr);
    QCOMPARE(labelText, hostile);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(okClass, QStringLiteral("primary"));
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
// parentGoneWhileOpen() can still follow, since the class already declares it.
QV_TEST_MAIN(tst_AppBox)
#include "tst_AppBox.moc"

// A page that goes while its box waits (its profile closed from elsewhere) takes the box along:
// the call returns the closed-without-click answer and nothing is freed twice.
void tst_AppBox::parentGoneWhileOpen()
{
    // On the heap, because the timer deletes it; a window on the stack would be destroyed a second
    // time at the end of the scope.
    auto *window = new QWidget;
    window->resize(640, 480);
    window->show();
    // A zero timer fires only when an event loop runs, here the one inside question(). The window
    // therefore goes while the box is open, not before.
    QTimer::singleShot(0, [window]() { delete window; });
    QCOMPARE(AppBox::question(window, QStringLiteral("Title"), QStringLiteral("Message"),
                              QMessageBox::Yes | QMessageBox::No),
             QMessageBox::No);

    // The old pointer is dangling by now and is simply replaced; the first lambda held its own
    // copy.
    window = new QWidget;
    window->show();
    QTimer::singleShot(0, [window]() { delete window; });
    // Begins true, so the false checked below must have been written by getText() after its parent
    // was gone.
    bool ok = true;
    const QString text = AppBox::getText(window, QStringLiteral("Title"), QStringLiteral("Name"),
                                         QStringLiteral("typed"), &ok);
    QVERIFY(!ok);
    // The initial "typed" must not come back: losing the parent counts as a cancel, with a null
    // result.
    QVERIFY(text.isNull());
}
