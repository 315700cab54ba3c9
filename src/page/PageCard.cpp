/*
 * Stacks an optional title label and the content in a vertical layout with fixed margins.
 */
#include "page/PageCard.h"

#include <QLabel>
#include <QVBoxLayout>

PageCard::PageCard(const QString &title, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("card"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 14, 16, 14);
    m_layout->setSpacing(10);
    // Without a title m_title stays null, and so does what titleLabel() returns.
    if (!title.isEmpty()) {
        m_title = new QLabel(title, this);
        m_title->setObjectName(QStringLiteral("cardTitle"));
        m_layout->addWidget(m_title);
    }
}

void PageCard::setContent(QWidget *content)
{
    if (content)
        m_layout->addWidget(content, 1);
}
