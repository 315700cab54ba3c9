/*
 * Builds the project card as a grid of five rows and four columns: captions on the left, fields in
 * the middle, buttons on the right. The constructor creates the widgets, keeps the ones needed
 * later in m_w and connects none of the buttons. After that, setStatus and showCopyFeedback change
 * what the card says.
 */
#include "page/ProjectCard.h"

#include "page/ProfilePage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// In pixels: low enough for the two text fields to give up nearly all their width before a button
// has to shrink.
constexpr int kNarrowFieldWidth = 40;
constexpr int kNarrowComboCharacters = 4;

// The object name lets a style sheet pick out these buttons with #small. The parent owns the
// button.
QPushButton *smallButton(const QString &text, const QString &tip, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("small"));
    button->setToolTip(tip);
    return button;
}

} // namespace

ProjectCard::ProjectCard(QWidget *parent)
    : PageCard(ProfilePage::tr("Project"), parent)
{
    auto *grid = new QWidget(this);
    auto *g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(8);
    // Column 1 alone stretches, so spare width goes to the fields while captions and buttons keep
    // their size.
    g->setColumnStretch(1, 1);

    g->addWidget(new QLabel(ProfilePage::tr("Project name"), grid), 0, 0);
    m_w.projectNameEdit = new QLineEdit(grid);
    m_w.projectNameEdit->setPlaceholderText(ProfilePage::tr("Project name (becomes a folder in the output folder)"));
    g->addWidget(m_w.projectNameEdit, 0, 1, 1, 3);

    g->addWidget(new QLabel(ProfilePage::tr("Output"), grid), 1, 0);
    m_w.outputEdit = new QLineEdit(grid);
    // The path cannot be typed; it changes only when code sets it.
    m_w.outputEdit->setReadOnly(true);
    m_w.outputEdit->setPlaceholderText(ProfilePage::tr("No output folder chosen"));
    g->addWidget(m_w.outputEdit, 1, 1, 1, 2);
    m_w.chooseOutputButton = new QPushButton(ProfilePage::tr("Choose output folder"), grid);
    g->addWidget(m_w.chooseOutputButton, 1, 3);

    g->addWidget(new QLabel(ProfilePage::tr("Workflow"), grid), 2, 0);
    m_w.workflowCombo = new QComboBox(grid);
    // Keeps Tab and the mouse wheel from giving the list the focus; a click still does.
    m_w.workflowCombo->setFocusPolicy(Qt::ClickFocus);
    g->addWidget(m_w.workflowCombo, 2, 1, 1, 2);
    m_w.fromFileButton = new QPushButton(ProfilePage::tr("From file..."), grid);
    g->addWidget(m_w.fromFileButton, 2, 3);

    // Analysis errors may carry file and node names: shown as typed.
    m_w.workflowStatus = new QLabel(grid);
    m_w.workflowStatus->setTextFormat(Qt::PlainText);
    // A long message grows downwards and does not push the card wider.
    m_w.workflowStatus->setWordWrap(true);
    g->addWidget(m_w.workflowStatus, 3, 1);
    m_w.reloadButton =
        smallButton(ProfilePage::tr("Refresh"),
                    ProfilePage::tr("Read the workflow again (from ComfyUI, or from the file you chose)"), grid);
    g->addWidget(m_w.reloadButton, 3, 2);
    // Two buttons share the last cell of this row through a widget of their own, so the grid needs
    // no fifth column.
    auto *tools = new QWidget(grid);
    auto *toolsLayout = new QHBoxLayout(tools);
    toolsLayout->setContentsMargins(0, 0, 0, 0);
    toolsLayout->setSpacing(6);
    m_w.copyInfoButton = smallButton(ProfilePage::tr("Copy info"),
                                     ProfilePage::tr("Copy what the app found in this workflow (type, prompts, "
                                                     "pictures, node numbers) to the clipboard"),
                                     tools);
    toolsLayout->addWidget(m_w.copyInfoButton);
    m_w.remapButton = smallButton(ProfilePage::tr("Remap nodes"), QString(), tools);
    // No workflow has been read while the card is being built, so there is nothing to remap yet.
    m_w.remapButton->setEnabled(false);
    toolsLayout->addWidget(m_w.remapButton);
    g->addWidget(tools, 3, 3);

    m_w.runOnLabel = new QLabel(ProfilePage::tr("Run on"), grid);
    g->addWidget(m_w.runOnLabel, 4, 0);
    // Starts out empty; the row and its layout are kept so that entries can be added later.
    m_w.runOnRow = new QWidget(grid);
    m_w.runOnLayout = new QHBoxLayout(m_w.runOnRow);
    m_w.runOnLayout->setContentsMargins(0, 0, 0, 0);
    m_w.runOnLayout->setSpacing(18);
    g->addWidget(m_w.runOnRow, 4, 1, 1, 3);

    setContent(grid);
    // Beside an open media card the Progress card keeps the width it needs; this card gives
    // way first, its fields and the workflow list before its buttons.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    for (QWidget *field : {static_cast<QWidget *>(m_w.projectNameEdit), static_cast<QWidget *>(m_w.outputEdit)})
        field->setMinimumWidth(kNarrowFieldWidth);
    // The combo box would otherwise size itself by its entries, and one long workflow name would
    // hold the card wide. Now its width is worked out from the few characters set below.
    m_w.workflowCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_w.workflowCombo->setMinimumContentsLength(kNarrowComboCharacters);
}

// Green when ok is true, amber otherwise. The text may be empty, which leaves the label blank but
// still in place.
void ProjectCard::setStatus(const QString &text, bool ok)
{
    m_w.workflowStatus->setStyleSheet(ok ? QStringLiteral("color:#1a8a3e;") : QStringLiteral("color:#c48600;"));
    m_w.workflowStatus->setText(text);
}

void ProjectCard::showCopyFeedback(const QString &caption, int ms)
{
    QPushButton *button = m_w.copyInfoButton;
    button->setText(caption);
    // The button is also the timer's context object: if it is destroyed before the time is up, the
    // call is dropped and the captured pointer is not used. The caption put back has to match the
    // one given in the constructor.
    QTimer::singleShot(ms, button, [button] { button->setText(ProfilePage::tr("Copy info")); });
}
