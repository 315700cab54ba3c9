#pragma once

#include <QLabel>

// A one-line plain-text label that gives way when space is short: it may be narrower than its
// text and then ends the text with "…" instead of cutting it off or pushing its neighbours out.
// text() stays the whole text.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(const QString &text = QString(), QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    // What is drawn at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
