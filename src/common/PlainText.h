#pragma once

#include <QString>

// Texts from outside (names from an imported file, server messages) are shown as typed.
class PlainText
{
public:
    // Escapes a text so that a label or tool tip that would read it as rich text shows it as typed.
    static QString escaped(const QString &text);

private:
    PlainText() = delete;
};
