#pragma once

#include "page/PageCard.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The "Project" card: project name, output folder, workflow choice with its status line and
// buttons, and the "Run on" row. It only shows; the page's objects fill and read it.
class ProjectCard : public PageCard
{
    Q_OBJECT

public:
    struct Widgets
    {
        QLineEdit *projectNameEdit = nullptr;
        QLineEdit *outputEdit = nullptr; // read-only: the results folder when set, else the output folder
        QPushButton *chooseOutputButton = nullptr;
        QComboBox *workflowCombo = nullptr;
        QPushButton *fromFileButton = nullptr;
        QLabel *workflowStatus = nullptr; // written through setStatus only
        QPushButton *reloadButton = nullptr;
        QPushButton *copyInfoButton = nullptr;
        QPushButton *remapButton = nullptr;
        QLabel *runOnLabel = nullptr;
        QWidget *runOnRow = nullptr;
        QHBoxLayout *runOnLayout = nullptr;
    };

    explicit ProjectCard(QWidget *parent = nullptr);

    const Widgets &widgets() const { return m_w; }

    // Green when ok, amber otherwise.
    void setStatus(const QString &text, bool ok);
    // Shows `caption` on the "Copy info" button for `ms`, then its own caption again.
    void showCopyFeedback(const QString &caption, int ms);

private:
    Widgets m_w;
};
