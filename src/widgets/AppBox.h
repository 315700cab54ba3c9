#pragma once

#include "widgets/PopupDialog.h"

#include <QMap>
#include <QMessageBox>

class QAbstractButton;
class QHBoxLayout;
class QPushButton;

// The application's message box: a badge, a wrapping plain text and a right-aligned button row.
class AppBox : public PopupDialog
{
    Q_OBJECT

public:
    // Empty button flags give a box for buttons of the caller's own (addButton with a role).
    AppBox(QMessageBox::Icon icon, const QString &title, const QString &text,
           QMessageBox::StandardButtons buttons, QWidget *parent);

    QPushButton *addButton(QMessageBox::StandardButton button);
    QPushButton *addButton(const QString &text, QMessageBox::ButtonRole role);
    // Ignores a null button.
    void setDefaultButton(QPushButton *button);
    // The button clicked; null when the box was closed without a click.
    QAbstractButton *clickedButton() const { return clicked; }

    // The clicked standard button; closed without a click: Cancel if offered, else No if offered, else Ok.
    QMessageBox::StandardButton standardResult() const;

    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // One line of input; a null string when cancelled. `ok`, when given, tells whether it was accepted.
    static QString getText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                           bool *ok = nullptr);

private:
    static QMessageBox::StandardButton run(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                           const QString &text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton);
    bool offers(QMessageBox::StandardButton button) const;

    QHBoxLayout *buttonRow = nullptr;
    QMap<QAbstractButton *, QMessageBox::StandardButton> buttonMap;
    QAbstractButton *clicked = nullptr;
};
