#pragma once

#include <QString>

class QLayout;
class QPushButton;
class QWidget;

// Small building blocks shared by the sections of the scene editor.
class SceneControls
{
public:
    // Empties a layout from the front: widgets are hidden and deleted on the event loop,
    // sub-layouts are emptied the same way, and every item is deleted.
    static void clearLayout(QLayout *layout);
    // A push button in the style class of the small buttons ("small").
    static QPushButton *smallButton(const QString &text, QWidget *parent = nullptr);
    // A tool tip that shows the text as typed: a tool tip reads rich text on a guess, so texts
    // from outside (file names, node ids) go in escaped, on one line.
    static QString plainToolTip(const QString &text);

private:
    SceneControls() = delete;
};
