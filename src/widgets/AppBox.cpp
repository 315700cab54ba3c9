/*
 * Builds modal message boxes and a one-line input dialog on top of PopupDialog. The static helpers
 * go through run(), which creates a box, waits in exec() and turns the outcome into a standard
 * button. Each button's click handler stores the button before it closes the dialog, and
 * standardResult() looks that pointer up in the map filled by addButton(). Since exec() spins an
 * event loop, the dialog may be destroyed during the wait, so its pointer is checked before it is
 * used again.
 */
#include "widgets/AppBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString glyphFor(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Warning:
        return QStringLiteral("!");
    case QMessageBox::Critical:
        return QStringLiteral("\u00d7");
    case QMessageBox::Question:
        return QStringLiteral("?");
    default:
        return QStringLiteral("i");
    }
}

QString kindFor(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Warning:
        return QStringLiteral("warn");
    case QMessageBox::Critical:
        return QStringLiteral("bad");
    default:
        return QStringLiteral("accent");
    }
}

// The order in which standard buttons appear, left to right.
const QMessageBox::StandardButton kButtonOrder[] = {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Discard,
                                                    QMessageBox::Save, QMessageBox::Yes, QMessageBox::Ok};

} // namespace

AppBox::AppBox(QMessageBox::Icon icon, const QString &title, const QString &text,
               QMessageBox::StandardButtons buttons, QWidget *parent)
    : PopupDialog(title, parent)
{
    setMinimumWidth(420);
    setMaximumWidth(560);

    auto *row = new QHBoxLayout;
    row->setSpacing(14);

    auto *badge = new QLabel(glyphFor(icon));
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    // A dynamic property that a style sheet can select on; the badge's own sheet sets the border
    // and font but no text colour.
    badge->setProperty("kind", kindFor(icon));
    // The radius of 18 is half the fixed size of 36, which makes the border a circle.
    badge->setStyleSheet(QStringLiteral("QLabel { border: 2px solid palette(mid); border-radius: 18px; "
                                        "font-size: 18px; font-weight: 700; }"));
    row->addWidget(badge, 0, Qt::AlignTop);

    // Messages quote names and server texts: never read them as markup.
    auto *message = new QLabel(text);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(message, 1);
    body->addLayout(row);

    buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(10);
    // The stretch comes before any button, so buttons added now or later by the caller are pushed
    // to the right.
    buttonRow->addStretch();
    body->addLayout(buttonRow);

    // The array decides the order, not the flags: Yes | No gives No on the left and Yes on the
    // right. A flag that is not in the array gets no button.
    for (QMessageBox::StandardButton b : kButtonOrder) {
        if (buttons.testFlag(b))
            addButton(b);
    }
}

// Picks label and role, then leaves creation to the other overload. Only buttons made here enter
// the map, so only they can be reported by standardResult().
QPushButton *AppBox::addButton(QMessageBox::StandardButton button)
{
    QPushButton *push = nullptr;
    switch (button) {
    case QMessageBox::Cancel:
        push = addButton(tr("Cancel"), QMessageBox::RejectRole);
        break;
    case QMessageBox::No:
        push = addButton(tr("No"), QMessageBox::RejectRole);
        break;
    case QMessageBox::Discard:
        push = addButton(tr("Discard"), QMessageBox::DestructiveRole);
        break;
    case QMessageBox::Save:
        push = addButton(tr("Save"), QMessageBox::AcceptRole);
        break;
    case QMessageBox::Yes:
        push = addButton(tr("Yes"), QMessageBox::AcceptRole);
        break;
    default:
        push = addButton(tr("OK"), QMessageBox::AcceptRole);
        break;
    }
    buttonMap.insert(push, button);
    return push;
}

// A button made directly through this overload is known by its pointer alone: the caller compares
// it with clickedButton().
QPushButton *AppBox::addButton(const QString &text, QMessageBox::ButtonRole role)
{
    auto *push = new QPushButton(text);
    push->setMinimumWidth(96);
    push->setCursor(Qt::PointingHandCursor);
    if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole)
        push->setObjectName(QStringLiteral("primary"));
    else if (role == QMessageBox::DestructiveRole)
        push->setObjectName(QStringLiteral("danger"));

    // Every other role accepts, the destructive one too. Discard and Save therefore both end
    // exec() as accepted, and only the stored button tells them apart.
    const bool rejects = role == QMessageBox::RejectRole || role == QMessageBox::NoRole;
    connect(push, &QPushButton::clicked, this, [this, push, rejects] {
        // Stored before the dialog closes, because the result is read as soon as exec() returns.
        clicked = push;
        if (rejects)
            reject();
        else
            accept();
    });
    buttonRow->addWidget(push);
    return push;
}

void AppBox::setDefaultButton(QPushButton *button)
{
    if (!button)
        return;
    // The default button answers Enter, and the focus makes the space bar press it as well.
    button->setDefault(true);
    button->setFocus();
}

// Asks which buttons were really made, by searching the map's values; buttons with a caller's own
// text are not found.
bool AppBox::offers(QMessageBox::StandardButton button) const
{
    for (auto it = buttonMap.cbegin(); it != buttonMap.cend(); ++it) {
        if (it.value() == button)
            return true;
    }
    return false;
}

// A click on a button with the caller's own text is not in the map and ends in the same fallback
// as closing without a click. A Yes | No box closed that way gives No, and a box with OK alone
// gives Ok.
QMessageBox::StandardButton AppBox::standardResult() const
{
    const auto it = buttonMap.constFind(clicked);
    if (clicked && it != buttonMap.cend())
        return it.value();
    if (offers(QMessageBox::Cancel))
        return QMessageBox::Cancel;
    if (offers(QMessageBox::No))
        return QMessageBox::No;
    return QMessageBox::Ok;
}

QMessageBox::StandardButton AppBox::run(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    // On the heap: a parent destroyed while the box waits takes the box with it, and a box on
    // the stack would then be freed a second time.
    QPointer<AppBox> box = new AppBox(icon, title, text, buttons, parent);
    // The map is keyed by button, so the wanted standard button is found by its value. Without a
    // match no default is set here. The cast holds because addButton() puts nothing but
    // QPushButton objects into the map.
    if (defaultButton != QMessageBox::NoButton) {
        for (auto it = box->buttonMap.cbegin(); it != box->buttonMap.cend(); ++it) {
            if (it.value() == defaultButton) {
                box->setDefaultButton(static_cast<QPushButton *>(it.key()));
                break;
            }
        }
    }
    box->exec();
    // The guarded pointer turns null when the box is destroyed during exec(). Its map is gone too,
    // so the answer comes from the requested flags, in the order standardResult() uses.
    if (!box) {
        // Closed by its parent's end, without a click.
        if (buttons.testFlag(QMessageBox::Cancel))
            return QMessageBox::Cancel;
        if (buttons.testFlag(QMessageBox::No))
            return QMessageBox::No;
        return QMessageBox::Ok;
    }
    // Read before the delete, which takes the buttons and their map along.
    const QMessageBox::StandardButton result = box->standardResult();
    delete box;
    return result;
}

QMessageBox::StandardButton AppBox::information(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton)
{
    return run(QMessageBox::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton AppBox::warning(QWidget *parent, const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton)
{
    return run(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton AppBox::question(QWidget *parent, const QString &title, const QString &text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    return run(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

// Runs its own dialog instead of a box, since it needs an input line. Null means cancelled and
// empty means an accepted blank line, so callers can tell the two apart even without `ok`.
QString AppBox::getText(QWidget *parent, const QString &title, const QString &label, const QString &text, bool *ok)
{
    // On the heap, like the boxes: the parent may be destroyed while the dialog waits.
    QPointer<PopupDialog> dialog = new PopupDialog(title, parent);
    dialog->setMinimumWidth(420);
    // The content layout is the second item of the dialog's layout, after the title row.
    auto *content = qobject_cast<QVBoxLayout *>(dialog->layout()->itemAt(1)->layout());

    auto *caption = new QLabel(label);
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(true);
    content->addWidget(caption);

    auto *edit = new QLineEdit(text);
    // With the old text selected, the first key typed replaces it.
    edit->selectAll();
    content->addWidget(edit);

    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = new QPushButton(tr("Cancel"));
    auto *okButton = new QPushButton(tr("OK"));
    okButton->setObjectName(QStringLiteral("primary"));
    okButton->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(okButton);
    content->addLayout(row);

    connect(cancel, &QPushButton::clicked, dialog.data(), &QDialog::reject);
    connect(okButton, &QPushButton::clicked, dialog.data(), &QDialog::accept);
    connect(edit, &QLineEdit::returnPressed, dialog.data(), &QDialog::accept);
    edit->setFocus();

    // The pointer is tested after exec() has returned, since the dialog can vanish during the
    // wait. The input line is its child, so it is read only when the dialog is still there, and
    // before the delete.
    const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
    const QString entered = accepted ? edit->text() : QString();
    // Does nothing when the dialog is already gone.
    delete dialog;
    if (ok)
        *ok = accepted;
    if (!accepted)
        return QString();
    // Accepted with an empty line is an empty text, never a null one.
    return entered.isNull() ? QStringLiteral("") : entered;
}
