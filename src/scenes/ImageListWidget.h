#pragma once

#include <QList>
#include <QListWidget>
#include <QString>

#include <functional>

// The picture list of the image panel. Rows are moved by dragging them inside the list: while a
// drag of the list's own rows is over it, a line marks where they would land, and a drop hands
// the selected rows and that place to `onMove`; the view itself never moves or removes an item.
// Drags from anywhere else (files from a file manager, another list, another program) are
// refused: the list's own drags carry a mark of this list, which no other drag has.
class ImageListWidget : public QListWidget
{
    Q_OBJECT

public:
    using MoveHandler = std::function<void(const QList<int> &rows, int target)>;

    explicit ImageListWidget(QWidget *parent = nullptr);

    MoveHandler onMove;
    QString placeholder;

    // The row before which the drop marker is drawn; the row count for after the last row, -1
    // for no marker.
    int dropRow() const { return m_dropRow; }
    bool gridLayout() const { return viewMode() == QListView::IconMode; }
    // Where a drop at this viewport point lands, from 0 to the row count.
    int dropPositionAt(const QPoint &point) const;

    // The format of the mark; its data names this list in this process.
    static const char *const kOwnFormat;

protected:
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool ownDrag(const QDropEvent *event) const;
    void setDropRow(int row);
    QByteArray ownMark() const;

    int m_dropRow = -1;
};
