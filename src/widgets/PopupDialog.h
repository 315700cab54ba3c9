#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>

class QLabel;
class QVBoxLayout;

// Base of the application's own dialogs: a frameless, translucent, modal panel with a title row
// and a close cross. It can be dragged by its top strip and dims its parent window while shown.
class PopupDialog : public QDialog
{
    Q_OBJECT

public:
    PopupDialog(const QString &title, QWidget *parent);
    ~PopupDialog() override;

    // Height of the strip at the top that drags the dialog.
    static constexpr int kDragStrip = 48;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

    QVBoxLayout *body = nullptr;

private:
    void removeDim();

    QPoint dragOffset;
    bool dragging = false;
    // Guarded: the parent window deletes the layer with itself when it goes first.
    QPointer<QWidget> dim;
};
