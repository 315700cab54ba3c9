#pragma once

class QWidget;

// Wrapped labels often report a one-line height until their width is known, and then get cut.
// This raises every label's minimum height to what its text needs, a few times after showing.
class LayoutFix
{
public:
    // Passes at 0, 300 and 1500 ms; dropped when the widget is destroyed.
    static void schedule(QWidget *widget);
    // One pass over the labels present now. Wrapped labels on hidden pages of a shown window
    // are left for a pass once their page shows.
    static void run(QWidget *widget);

private:
    LayoutFix() = delete;
};
