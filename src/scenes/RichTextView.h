#pragma once

#include <QTextDocument>
#include <QWidget>

// Word-wrapped rich text that is laid out once for the width it is given. A word-wrapped rich
// label lays its text out again for its size hint, its minimum size, every width a layout asks
// about and every paint; with a card per scene that adds up. This view takes no part in the
// layouts' height-for-width questions: it lays the text out when its width changes and raises
// its minimum height to what the text needs.
class RichTextView : public QWidget
{
    Q_OBJECT

public:
    explicit RichTextView(QWidget *parent = nullptr);

    void setHtml(const QString &html);
    QString html() const { return source; }
    // The text as shown, without markup.
    QString plainText() const { return document.toPlainText(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    QTextDocument document;
    QString source;
    int laidOutWidth = -1;
};
