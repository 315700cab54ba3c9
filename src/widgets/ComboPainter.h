#pragma once

#include <QObject>

class QComboBox;

// Paints every non-editable combo box of the application itself: the style sheet alone cannot
// give the rounded box with a small filled triangle that turns to the accent while hot.
// Installed by Theme::apply on the application object; editable boxes are left to the sheet.
class ComboPainter : public QObject
{
    Q_OBJECT

public:
    explicit ComboPainter(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void paint(QComboBox *combo);
};
