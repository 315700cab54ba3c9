/*
 * Puts a FailCombo between a question and two buttons and stores nothing. ConnectionsDialog reads
 * value() after exec() was accepted, while the dialog object still exists, and puts it into the
 * new PC.
 */
#include "app/FailReactionQuestion.h"

#include "app/FailCombo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FailReactionQuestion::FailReactionQuestion(const QString &name, QWidget *parent)
    : PopupDialog(tr("If this PC stops"), parent)
{
    setMinimumWidth(520);
    auto *question = new QLabel(tr("If \"%1\" stops during a run, what happens to its unfinished scenes?").arg(name));
    // The name was typed by the user; plain text shows it literally.
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);
    body->addWidget(question);

    // `false` because only added PCs are asked about, so "main" is on offer too.
    combo = new FailCombo(false, QStringLiteral("any"));
    body->addWidget(combo);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(tr("Cancel"));
    auto *add = new QPushButton(tr("Add PC"));
    add->setObjectName(QStringLiteral("primary"));
    for (QPushButton *b : {cancel, add}) {
        b->setMinimumHeight(36);
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
    }
    // Return confirms the preselected answer.
    add->setDefault(true);
    body->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &QDialog::accept);
}

QString FailReactionQuestion::value() const
{
    return combo->value();
}
