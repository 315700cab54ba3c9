#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class MediaPreviewPanel;
class VerticalTab;

// The media card at the right edge of the page and the tab that slides it in and out. The open
// width follows the page's width; nothing remembers whether it was open.
class MediaColumn : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSlideMs = 240;
    static constexpr int kScanAfterOpenMs = 280; // after the slide, never during it

    // `page` is the parent; the column and the tab column are laid out beside its content.
    explicit MediaColumn(QWidget *page);

    // 300 up to 902 pixels, a third of the page up to 1382, 460 from 1383 on.
    static int openWidth(int pageWidth);
    int targetWidth() const;
    bool isOpen() const { return m_open; }

    MediaPreviewPanel *panel() const { return m_panel; }
    VerticalTab *tab() const { return m_tab; }
    QWidget *tabColumn() const { return m_tabColumn; }

    // The folder the card shows, asked when the open column is scanned.
    void setFolderSource(std::function<QString()> source) { m_folderSource = std::move(source); }
    // The widget shown as a still picture while the column slides (a large scene panel), or null.
    void setFreezeSource(std::function<QWidget *()> source) { m_freezeSource = std::move(source); }

    void toggle();
    // Sizes the column for isOpen(), at once or with a slide.
    void place(bool animated);

private:
    void updateCaption();

    MediaPreviewPanel *m_panel = nullptr;
    VerticalTab *m_tab = nullptr;
    QWidget *m_tabColumn = nullptr;
    bool m_open = false;
    std::function<QString()> m_folderSource;
    std::function<QWidget *()> m_freezeSource;
};
