/*
 * Stateless helpers that empty layouts, make small buttons and escape tool tips.
 */
#include "scenes/SceneControls.h"

#include <QLayout>
#include <QPushButton>

void SceneControls::clearLayout(QLayout *layout)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once, since the widget lives on until the event loop deletes it.
            w->hide();
            w->deleteLater();
        } else if (QLayout *sub = item->layout()) {
            clearLayout(sub);
        }
        // For a sub-layout the item is the layout itself; for a widget it is only the wrapper.
        delete item;
    }
}

QPushButton *SceneControls::smallButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("small"));
    return button;
}

QString SceneControls::plainToolTip(const QString &text)
{
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
