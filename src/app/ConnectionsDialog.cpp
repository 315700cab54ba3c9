/*
 * Turns the signals of the rows and the form into changes of the stored list. An action reads the
 * list from Connections, alters its copy, writes it back whole and sets the changed flag; all but
 * a new fail reaction then rebuild the rows. Each rebuild starts an AddressCheck per enabled PC,
 * whose answer arrives later and is written into that row's status label. Anything that changes
 * the content's height ends in fitHeight(), run from the event loop once the current handler is
 * done.
 */
#include "app/ConnectionsDialog.h"

#include "app/ConnectionRow.h"
#include "app/EditPcDialog.h"
#include "app/FailReactionQuestion.h"
#include "comfy/AddressCheck.h"
#include "comfy/ComfyFinder.h"
#include "comfy/Connections.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Amber is for advice and finder results, red for a refused add.
const QString kAmber = QStringLiteral("color:#e8a33d;");
const QString kRed = QStringLiteral("color:#e5484d;");
const QString kRedBorder = QStringLiteral("border:1px solid #e5484d;");

// Starts hidden and takes no room until showNotice() fills it. Plain text keeps typed characters
// from being read as markup.
QLabel *noticeLabel()
{
    auto *label = new QLabel;
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(kAmber);
    label->hide();
    return label;
}

QPushButton *formButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setMinimumHeight(36);
    button->setCursor(Qt::PointingHandCursor);
    // Return in the address field adds; it must not also press a button of the dialog.
    button->setAutoDefault(false);
    return button;
}
} // namespace

// Creates the fixed parts once and leaves rowsLayout empty for rebuild(). That call comes last
// because it already uses hintLabel, scroll and content.
ConnectionsDialog::ConnectionsDialog(QWidget *parent)
    : PopupDialog(tr("ComfyUI connections"), parent)
    , network(new QNetworkAccessManager(this))
    , finder(std::make_unique<ComfyFinder>())
{
    setMinimumWidth(780);

    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea{background:transparent;border:none;} QScrollArea>QWidget>QWidget{background:transparent;}"));
    body->addWidget(scroll, 1);

    content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 10, 0);
    column->setSpacing(12);

    auto *intro = new QLabel(
        tr("Add PCs that run ComfyUI. A profile on several PCs shares its scenes: each PC takes the next free one."));
    intro->setObjectName(QStringLiteral("muted"));
    intro->setWordWrap(true);
    column->addWidget(intro);

    // The rows get a container and layout of their own, so rebuild() can empty it without touching
    // the form below.
    auto *rows = new QWidget;
    rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(6);
    column->addWidget(rows);

    auto *form = new QHBoxLayout;
    nameEdit = new QLineEdit;
    nameEdit->setPlaceholderText(tr("Name, for example Studio PC"));
    addressEdit = new QLineEdit;
    addressEdit->setPlaceholderText(tr("Address or code, for example 192.168.1.20:8188"));
    addButton = formButton(tr("Add"));
    addButton->setObjectName(QStringLiteral("primary"));
    for (QLineEdit *edit : {nameEdit, addressEdit})
        edit->setMinimumHeight(36);
    form->addWidget(nameEdit, 2);
    form->addWidget(addressEdit, 3);
    form->addWidget(addButton, 0);
    column->addLayout(form);

    auto *tools = new QHBoxLayout;
    findButton = formButton(tr("Find on this PC"));
    findButton->setToolTip(tr("Finds another ComfyUI on this PC and fills in its address."));
    auto *refresh = formButton(tr("Refresh"));
    refresh->setToolTip(tr("Checks every PC again. Use it after you started ComfyUI on a PC that did not answer."));
    tools->addWidget(findButton);
    tools->addWidget(refresh);
    tools->addStretch();
    column->addLayout(tools);

    messageLabel = noticeLabel();
    hintLabel = noticeLabel();
    column->addWidget(messageLabel);
    column->addWidget(hintLabel);

    auto *help = new QLabel(
        tr("<b>Another PC:</b> open Quorvantel there, go to Settings, Share this PC, switch it on, paste its code "
           "above and click Add.<br><b>Two ComfyUIs on this PC:</b> start both and click \"Find on this PC\".<br>"
           "Every PC needs the same models and add-on nodes. More help is in the manual."));
    help->setObjectName(QStringLiteral("muted"));
    help->setTextFormat(Qt::RichText);
    help->setWordWrap(true);
    column->addWidget(help);
    scroll->setWidget(content);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto *close = formButton(tr("Close"));
    bottom->addWidget(close);
    body->addLayout(bottom);
    // The close cross is looked up by object name, so a missing one is skipped. As an auto default
    // button it could be pressed by Return in a field.
    if (auto *cross = findChild<QPushButton *>(QStringLiteral("closeX")))
        cross->setAutoDefault(false);

    connect(addButton, &QPushButton::clicked, this, &ConnectionsDialog::addConnection);
    connect(addressEdit, &QLineEdit::returnPressed, this, &ConnectionsDialog::addConnection);
    connect(findButton, &QPushButton::clicked, this, &ConnectionsDialog::findOnThisPc);
    connect(refresh, &QPushButton::clicked, this, [this] {
        markChanged();
        rebuild();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(finder.get(), &ComfyFinder::finished, this, &ConnectionsDialog::foundOnThisPc);
    // A change in a field clears that field's own red border and hides the message. This also runs
    // when code sets the text, which is why messages are shown after the fields are filled.
    for (QLineEdit *edit : {nameEdit, addressEdit}) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit] {
            edit->setStyleSheet(QString());
            messageLabel->hide();
        });
    }

    rebuild();
}

ConnectionsDialog::~ConnectionsDialog()
{
    // The finder has no parent; its late answers must not reach a half-destroyed dialog.
    finder->disconnect(this);
}

void ConnectionsDialog::rebuild()
{
    // Checks of the rows that go now have nobody left to tell.
    const QList<AddressCheck *> running = findChildren<AddressCheck *>(QString(), Qt::FindDirectChildrenOnly);
    // check() makes each AddressCheck a direct child of the dialog, which is how they are found
    // here. Deleting them drops their connections too, so no old answer can bring back the hint
    // hidden below.
    qDeleteAll(running);

    while (QLayoutItem *item = rowsLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A row's own button may be running its handler right now.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which is not the widget; both have to be disposed
        // of.
        delete item;
    }
    hintLabel->hide();

    const QList<ComfyConnection> listed = Connections::allWithOff();
    for (const ComfyConnection &pc : listed) {
        auto *row = new ConnectionRow(pc);
        connect(row, &ConnectionRow::toggleRequested, this, &ConnectionsDialog::toggleConnection);
        connect(row, &ConnectionRow::editRequested, this, &ConnectionsDialog::editConnection);
        connect(row, &ConnectionRow::removeRequested, this, &ConnectionsDialog::removeConnection);
        connect(row, &ConnectionRow::reactionChosen, this, &ConnectionsDialog::storeReaction);
        rowsLayout->addWidget(row);
        // Disconnected PCs are not asked; their rows keep the text they were built with.
        if (pc.id == Connections::kMainId || pc.enabled)
            check(pc.url, row->statusLabel());
    }

    if (layout())
        layout()->activate();
    // Measured from the event loop, after the new rows are laid out.
    QTimer::singleShot(0, this, [this] { fitHeight(true); });
}

// Sizes the list to its content, up to 88% of the screen's usable height. With 1040 px usable the
// dialog may be 915 high and the list 785: content of 500 gets 504 and no scrolling, content of
// 900 gets 785 and scrolls. The 130 px between the two limits are for what surrounds the list.
void ConnectionsDialog::fitHeight(bool centre)
{
    const QScreen *s = screen();
    const int maxDialog = s ? int(s->availableGeometry().height() * 0.88) : 760;
    const int maxList = maxDialog - 130;
    // Taken before any resize, as the old centre is lost afterwards. At y 100 and 400 high the
    // middle is 300; grown to 460, the dialog moves to y 70.
    const QPoint middle = pos() + QPoint(width() / 2, height() / 2);
    scroll->setMinimumHeight(std::min(maxList, content->sizeHint().height() + 4));
    // Never a horizontal scroll bar: the dialog is as wide as its widest row.
    scroll->setMinimumWidth(content->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
    // A minimum height left from before would keep the resize below from making the dialog
    // shorter.
    setMinimumHeight(0);
    if (layout())
        layout()->activate();
    // The preferred size itself: adjustSize() would cut a window to two thirds of the screen.
    resize(sizeHint());
    if (height() > maxDialog)
        resize(width(), maxDialog);
    QWidget *p = parentWidget();
    if (centre && p) {
        const QWidget *top = p->window();
        move(top->mapToGlobal(top->rect().center()) - QPoint(width() / 2, height() / 2));
    } else if (!centre) {
        // A notice grows the dialog around where the user left it.
        move(middle - QPoint(width() / 2, height() / 2));
    }
}

// Returns at once; the outcome comes through finished. The shared network manager serves all
// checks.
void ConnectionsDialog::check(const QString &url, QLabel *status)
{
    auto *probe = new AddressCheck(network, this);
    // Guarded pointers, because the row or the hint may be gone by the time the answer comes; a
    // plain pointer would then dangle.
    const QPointer<QLabel> label(status);
    const QPointer<QLabel> hint(hintLabel);
    connect(probe, &AddressCheck::finished, this, [this, probe, label, hint, url](bool answers) {
        // Deleted later, not now, since the probe is still emitting the signal being handled.
        probe->deleteLater();
        if (!label)
            return;
        const ThemeTokens &tokens = Theme::tokens(Theme::current());
        label->setText(AddressCheck::statusText(answers));
        label->setStyleSheet(QStringLiteral("color:%1;").arg((answers ? tokens.ok : tokens.bad).name()));
        // Only a PC that does not answer can bring up advice. There is one hint for all rows, so
        // with several silent PCs the last advice to arrive stays.
        if (answers || !hint)
            return;
        const QString advice = AddressCheck::adviceFor(url);
        if (advice.isEmpty())
            return;
        showNotice(hint, advice);
    });
    // Started after connecting, so that even an immediate answer is heard.
    probe->start(url);
}

// The caller sets the label's colour first. The dialog is fitted from the event loop, and around
// its present middle rather than the parent's.
void ConnectionsDialog::showNotice(QLabel *label, const QString &text)
{
    label->setText(text);
    label->show();
    QTimer::singleShot(0, this, [this] { fitHeight(false); });
}

void ConnectionsDialog::toggleConnection(const QString &id, bool enabled)
{
    // `enabled` is the state the row was built with, so the opposite is stored.
    Connections::setEnabled(id, !enabled);
    markChanged();
    // The signal comes from a button inside a row that rebuild() takes away, so the handler is
    // left to finish first.
    QTimer::singleShot(0, this, &ConnectionsDialog::rebuild);
}

// An unknown id removes nothing, yet the list is still written back and counted as a change.
void ConnectionsDialog::removeConnection(const QString &id)
{
    QList<ComfyConnection> list = Connections::extras();
    list.erase(std::remove_if(list.begin(), list.end(), [&id](const ComfyConnection &c) { return c.id == id; }),
               list.end());
    Connections::setExtras(list);
    markChanged();
    QTimer::singleShot(0, this, &ConnectionsDialog::rebuild);
}

// This PC's reaction has its own setter; those of the added PCs are stored with their list. No
// rebuild follows, as the combo already shows the choice.
void ConnectionsDialog::storeReaction(const QString &id, const QString &value)
{
    if (id == Connections::kMainId) {
        Connections::setMainOnFail(value);
    } else {
        QList<ComfyConnection> list = Connections::extras();
        for (ComfyConnection &c : list) {
            if (c.id == id)
                c.onFail = value;
        }
        Connections::setExtras(list);
    }
    markChanged();
}

// Starts a scan and returns; foundOnThisPc() takes over when the finder is done and gives the
// button back its caption. A call during a scan is ignored.
void ConnectionsDialog::findOnThisPc()
{
    if (finder->isScanning())
        return;
    messageLabel->hide();
    findButton->setEnabled(false);
    findButton->setText(tr("Looking..."));
    finder->scan();
}

void ConnectionsDialog::foundOnThisPc(const QList<ComfyFound> &found)
{
    findButton->setEnabled(true);
    findButton->setText(tr("Find on this PC"));
    const ConnectionForm::FindResult result = ConnectionForm::findResult(found, Connections::allWithOff());
    // An earlier refusal may have left the label red.
    messageLabel->setStyleSheet(kAmber);
    // Without a name there is nothing to fill in, and what the user typed stays. Filled fields are
    // only a proposal: nothing is stored until Add.
    if (!result.name.isEmpty()) {
        nameEdit->setText(result.name);
        addressEdit->setText(result.address);
    }
    // After the fields: their change hides the label.
    if (!result.message.isEmpty())
        showNotice(messageLabel, result.message);
}

// Checks the input, asks for the fail reaction, then stores. A refusal or a cancelled question
// leaves the list and both typed fields as they were.
void ConnectionsDialog::addConnection()
{
    messageLabel->hide();
    nameEdit->setStyleSheet(QString());
    addressEdit->setStyleSheet(QString());

    const ConnectionForm::Verdict verdict =
        ConnectionForm::checkAdd(nameEdit->text(), addressEdit->text(), Connections::allWithOff());
    if (!verdict.ok()) {
        refuseAdd(verdict);
        return;
    }

    FailReactionQuestion question(verdict.name, this);
    if (question.exec() != QDialog::Accepted)
        return;

    ComfyConnection pc;
    pc.id = Connections::nextId();
    pc.name = verdict.name;
    pc.url = verdict.url;
    pc.onFail = question.value();
    pc.enabled = true;
    // Read after the question has closed, so the new PC is appended to the list as stored now.
    QList<ComfyConnection> list = Connections::extras();
    list.append(pc);
    Connections::setExtras(list);
    nameEdit->clear();
    addressEdit->clear();
    markChanged();
    rebuild();
}

// Reached from addConnection() with a verdict that is not ok. The colour is set before the text
// because foundOnThisPc() uses the same label in amber.
void ConnectionsDialog::refuseAdd(const ConnectionForm::Verdict &verdict)
{
    messageLabel->setStyleSheet(kRed);
    showNotice(messageLabel, verdict.error);
    // Any field other than Name, None included, marks the address.
    QLineEdit *marked = verdict.field == ConnectionForm::Field::Name ? nameEdit : addressEdit;
    marked->setStyleSheet(kRedBorder);
    shake();
}

void ConnectionsDialog::shake()
{
    // A second refusal during the shake would start from a shifted position.
    if (shaking)
        return;
    const QPoint start = pos();
    auto *animation = new QPropertyAnimation(this, "pos", this);
    animation->setDuration(320);
    // The swings fade from 8 px to 4 and the last key equals the first. At 0.15 of 320 ms, that is
    // after 48 ms, the dialog is 8 px to the left.
    animation->setKeyValueAt(0, start);
    animation->setKeyValueAt(0.15, start + QPoint(-8, 0));
    animation->setKeyValueAt(0.35, start + QPoint(8, 0));
    animation->setKeyValueAt(0.55, start + QPoint(-6, 0));
    animation->setKeyValueAt(0.75, start + QPoint(4, 0));
    animation->setKeyValueAt(1, start);
    // A QPointer: it turns null when the stopped animation deletes itself, which allows the next
    // shake.
    shaking = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ConnectionsDialog::editConnection(const QString &id)
{
    const QList<ComfyConnection> list = Connections::extras();
    const auto it = std::find_if(list.cbegin(), list.cend(), [&id](const ComfyConnection &c) { return c.id == id; });
    // Only added PCs are searched; an id that is not among them opens no dialog.
    if (it == list.cend())
        return;

    EditPcDialog edit(*it, this);
    if (edit.exec() != QDialog::Accepted)
        return;

    // Read again: the stored list is the truth, not the copy from before the question.
    QList<ComfyConnection> now = Connections::extras();
    // Only name and address are taken over, so the enabled state and fail reaction stay as stored.
    // If the PC has gone meanwhile, no entry matches and none is added.
    for (ComfyConnection &c : now) {
        if (c.id == id) {
            c.name = edit.verdict().name;
            c.url = edit.verdict().url;
        }
    }
    Connections::setExtras(now);
    markChanged();
    rebuild();
}
