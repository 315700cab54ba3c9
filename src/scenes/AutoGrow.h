#pragma once

class QPlainTextEdit;

// Makes a plain-text box as tall as its text, between one line and `maxLines` lines; beyond
// that it scrolls. The height follows every change of the text and of its layout.
class AutoGrow
{
public:
    static void attach(QPlainTextEdit *box, int maxLines);
    // The height for the present text.
    static int heightFor(const QPlainTextEdit *box, int maxLines);

private:
    AutoGrow() = delete;
};
