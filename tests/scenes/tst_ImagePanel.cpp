/*
 * Drives the picture panel inside a whole ScenePanel with mouse clicks, drag events and prepared
 * answers to questions and file dialogs. A typical test makes picture files in the test folder,
 * stores scenes through SceneFixture, opens a panel on them, acts, and compares the working scenes
 * and the undo depth. Panels opened as Page are also compared with the scenes on disk right after
 * a change, those opened as Manager through dirty(). An answer has to be set up before the click
 * that opens the question, because the result is read as soon as the click returns.
 */
#include "model/SceneTools.h"
#include "scenes/ImageListWidget.h"
#include "scenes/ImagePanel.h"
#include "scenes/SceneFileDialogs.h"
#include "scenes/ScenePanel.h"
#include "support/ModalAnswerer.h"
#include "support/SceneFixture.h"
#include "support/TestMain.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QUrl>

#include <memory>

namespace {

// Tests that read item rectangles, send drags or grab pixels call this first, since those need a
// view that has been laid out. The fixed size keeps the number of rows in view predictable.
void show(QWidget &w)
{
    w.resize(1100, 760);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

QString picture(const QString &name, const QColor &color = Qt::darkGreen)
{
    const QString path = TestEnvironment::root() + QLatin1Char('/') + name;
    // Files are shared by name among the tests, so the colour counts only for the call that first
    // creates the file.
    if (QFile::exists(path))
        return path;
    QImage image(240, 160, QImage::Format_RGB32);
    image.fill(color);
    image.save(path, "PNG");
    return path;
}

// Scenes "Scene 001" and on with the pictures named (files made in the test folder); "-" is a
// scene without one.
QList<Scene> withPictures(const QStringList &names)
{
    // The fixture supplies ids and names; only the picture of slot 0 is filled in here, and "-"
    // leaves it as the fixture made it.
    QList<Scene> out = SceneFixture::scenes(int(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i) != QLatin1String("-"))
            out[i].image = picture(names.at(i) + QStringLiteral(".png"));
    }
    return out;
}

// The picture of each scene by its file's base name, "-" for none.
QStringList pictures(const QList<Scene> &scenes, int slot = 0)
{
    // baseName() stops at the first dot, so a picture name compared through this helper should
    // have no dot besides the one before its suffix.
    QStringList out;
    for (const Scene &s : scenes)
        out << (s.imageAt(slot).isEmpty() ? QStringLiteral("-") : QFileInfo(s.imageAt(slot)).baseName());
    return out;
}

QStringList split(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QList<int> selectedRows(ImageListWidget *list)
{
    QList<int> rows;
    for (QListWidgetItem *item : list->selectedItems())
        rows << list->row(item);
    // selectedItems() promises no row order, so the rows are sorted before they are compared with
    // an expected list.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Replaces the selection rather than adding to it. Each row has to exist, because item() returns
// null past the end and the result is used unchecked.
void select(ImageListWidget *list, const QList<int> &rows)
{
    list->clearSelection();
    for (const int r : rows)
        list->item(r)->setSelected(true);
}

// The drag data of the list's own selected rows, as a drag started in the list carries it.
std::unique_ptr<QMimeData> ownDrag(ImageListWidget *list)
{
    // mimeData() returns a new object that the caller has to delete, hence the unique_ptr. It
    // describes the selection at this moment, so select() comes first.
    return std::unique_ptr<QMimeData>(list->model()->mimeData(list->selectionModel()->selectedIndexes()));
}

// Delivers one drag event to the list's viewport as the window system does; true when accepted.
bool drag(ImageListWidget *list, QEvent::Type type, const QPoint &at, const QMimeData *data)
{
    // Drag positions are in viewport coordinates, and Qt delivers drags to a scroll area's
    // viewport, not to its frame. No QDrag runs here, so source() is null on these events and the
    // list can tell its own rows only by the data.
    QWidget *view = list->viewport();
    switch (type) {
    case QEvent::DragEnter: {
        QDragEnterEvent e(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
        return e.isAccepted();
    }
    case QEvent::DragMove: {
        QDragMoveEvent e(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
        return e.isAccepted();
    }
    case QEvent::DragLeave: {
        QDragLeaveEvent e;
        QApplication::sendEvent(view, &e);
        return e.isAccepted();
    }
    default: {
        QDropEvent e(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
        // When a drag started by an item view ends as a move, Qt removes the dragged rows itself.
        // A drop therefore counts as handled only if the list accepts it and sets IgnoreAction,
        // which leaves the rows to be rebuilt from the scenes.
        return e.isAccepted() && e.dropAction() == Qt::IgnoreAction;
    }
    }
}

// Where on a row a drop is aimed: its first half, its second half, or past the end of the list.
enum class Aim
{
    Before,
    After,
    PastTheEnd
};

QPoint aimAt(ImageListWidget *list, int row, Aim aim)
{
    // visualItemRect() is in viewport coordinates too, so points taken from it can go straight
    // into drag(). The row has to be scrolled into view for that.
    const QRect r = list->visualItemRect(list->item(row));
    const bool grid = list->viewMode() == QListView::IconMode;
    switch (aim) {
    case Aim::Before:
        // Cells of the grid follow each other from left to right, so the halves are left and
        // right; list rows run downwards, so there they are top and bottom. The small inset keeps
        // the point inside the row.
        return grid ? QPoint(r.left() + 10, r.center().y()) : QPoint(r.center().x(), r.top() + 5);
    case Aim::After:
        return grid ? QPoint(r.right() - 10, r.center().y()) : QPoint(r.center().x(), r.bottom() - 5);
    case Aim::PastTheEnd:
        break;
    }
    // The point lies 30 pixels beyond the given row, so this aim means the end of the list only
    // when `row` is the last one.
    return grid ? QPoint(r.right() + 30, r.center().y()) : QPoint(r.center().x(), r.bottom() + 30);
}

// Reads a tool tip the way rich text is displayed. An escaped "&lt;i&gt;" comes back as the typed
// "<i>", while markup that was not escaped would vanish and fail the comparison.
QString shownText(const QString &toolTip)
{
    QTextDocument doc;
    doc.setHtml(toolTip);
    return doc.toPlainText();
}

// Every row of the list whose thumbnail has arrived.
int rowsWithIcons(ImageListWidget *list)
{
    int n = 0;
    for (int r = 0; r < list->count(); ++r) {
        if (!list->item(r)->icon().isNull())
            ++n;
    }
    return n;
}

} // namespace

// Test tables store their values as QVariant, so addColumn<Aim>() and QFETCH need this
// declaration. It has to stand outside any namespace and before the first use of the column.
Q_DECLARE_METATYPE(Aim)

class TestImagePanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after every test function and every data row. The answers set below
    // capture local variables by reference, so they must be gone before another test could call
    // them.
    void cleanup() { SceneFileDialogs::setAnswer({}); }

    void noPanelWithoutPictureInputs()
    {
        SceneFixture f;
        // info() without arguments describes inputs with no picture among them. The other tests
        // pass the number of picture inputs as its third argument.
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        QVERIFY(!panel.imagePanel());
        QVERIFY(!panel.findChild<ImageListWidget *>());
    }

    void slotsOfTwoInputs()
    {
        SceneFixture f;
        // Slot 0 holds a and b in scenes 0 and 1, slot 1 holds x and y in scenes 0 and 2. Both
        // show two rows, so the row count cannot prove the switch and the scene indexes behind the
        // rows are compared as well.
        QList<Scene> scenes = withPictures(split("a b -"));
        scenes[0].more = QStringList{picture(QStringLiteral("x.png"))};
        scenes[2].more = QStringList{picture(QStringLiteral("y.png"))};
        f.setScenes(scenes);
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 0, 2), ScenePanel::Page);
        show(panel);
        ImageListWidget *list = panel.imagePanel()->list();
        QCOMPARE(list->count(), 2);
        QPushButton *first = SceneFixture::button(&panel, QStringLiteral("Image 1"));
        QPushButton *second = SceneFixture::button(&panel, QStringLiteral("Image 2"));
        QVERIFY(first && second);
        QVERIFY(first->isChecked());
        QCOMPARE(shownText(second->toolTip()), QStringLiteral("Goes to node 12 (LoadImage)"));

        QTest::mouseClick(second, Qt::LeftButton);
        QVERIFY(second->isChecked() && !first->isChecked());
        QCOMPARE(panel.imagePanel()->currentSlot(), 1);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->data(ImagePanel::kSceneRole).toInt(), 0);
        QCOMPARE(list->item(1)->data(ImagePanel::kSceneRole).toInt(), 2);

        // Every operation works on the slot shown.
        ModalAnswerer::clickWhenShown(QStringLiteral("Yes"));
        QTest::mouseClick(SceneFixture::button(&panel, QStringLiteral("Clear images")), Qt::LeftButton);
        QCOMPARE(pictures(panel.workingScenes(), 1), split("- - -"));
        QCOMPARE(pictures(panel.workingScenes(), 0), split("a b -"));
        QCOMPARE(pictures(f.onDisk(), 1), split("- - -"));
        QCOMPARE(list->count(), 0);
    }

    void clearImages_data()
    {
        QTest::addColumn<int>("inputs");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("after");
        // The question names an image number only when there is more than one input, and then
        // counts from 1 although the slot shown is 0.
        QTest::newRow("one input, yes") << 1 << QStringLiteral("Yes")
                                        << QStringLiteral("Remove the image from every scene?") << split("- -");
        QTest::newRow("one input, no") << 1 << QStringLiteral("No")
                                       << QStringLiteral("Remove the image from every scene?") << split("a b");
        QTest::newRow("two inputs") << 2 << QStringLiteral("Yes") << QStringLiteral("Remove image 1 from every scene?")
                                    << split("- -");
    }
    void clearImages()
    {
        QFETCH(int, inputs);
        QFETCH(QString, reply);
        QFETCH(QString, question);
        QFETCH(QStringList, after);
        SceneFixture f;
        f.setScenes(withPictures(split("a b")));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 0, inputs), ScenePanel::Manager);
        // The slot buttons appear only when there is something to choose between.
        QCOMPARE(SceneFixture::button(&panel, QStringLiteral("Image 1")) != nullptr, inputs > 1);
        // Stays 0 when no question opens or when it shows another text, so the comparison after
        // the click catches both.
        int asked = 0;
        ModalAnswerer::whenShown([&](QWidget *modal) {
            asked = SceneFixture::labelsWith(modal, question);
            ModalAnswerer::click(modal, reply);
        });
        QTest::mouseClick(SceneFixture::button(&panel, QStringLiteral("Clear images")), Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(pictures(panel.workingScenes()), after);
        // Answering No must leave no trace: no undo step and nothing marked as changed.
        QCOMPARE(panel.undoDepth(), reply == QStringLiteral("Yes") ? 1 : 0);
        QCOMPARE(panel.dirty(), reply == QStringLiteral("Yes"));
    }

    void moveByDrop_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("onRow");
        QTest::addColumn<Aim>("aim");
        QTest::addColumn<QStringList>("after");
        // List rows on which the moved pictures end up, counted among the scenes that have a
        // picture.
        QTest::addColumn<QList<int>>("selected");
        // The rows are a and b, because the empty middle scene has none. Dropping row 1 in front
        // of row 0 swaps the two pictures across that scene, which stays empty.
        QTest::newRow("grid: swap around a scene without picture")
            << true << split("a - b") << QList<int>{1} << 0 << Aim::Before << split("b - a") << QList<int>{0};
        // Past the third row is gap 3. Taking a out from ahead of it leaves row 2 as its new
        // place.
        QTest::newRow("grid: past the last row") << true << split("a b c") << QList<int>{0} << 2 << Aim::PastTheEnd
                                                 << split("b c a") << QList<int>{2};
        QTest::newRow("list: two rows to the front") << false << split("a b c d") << QList<int>{2, 3} << 0
                                                     << Aim::Before << split("c d a b") << QList<int>{0, 1};
        // The lower half of row 1 is gap 2, and a leaves from ahead of it, so it ends on row 1.
        QTest::newRow("list: after a row") << false << split("a b c d") << QList<int>{0} << 1 << Aim::After
                                           << split("b a c d") << QList<int>{1};
    }
    void moveByDrop()
    {
        QFETCH(bool, grid);
        QFETCH(QStringList, before);
        QFETCH(QList<int>, rows);
        QFETCH(int, onRow);
        QFETCH(Aim, aim);
        QFETCH(QStringList, after);
        QFETCH(QList<int>, selected);
        SceneFixture f;
        f.setScenes(withPictures(before));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 0, 1), ScenePanel::Page);
        show(panel);
        // The panel opens in the grid, so a single click on the toggle reaches the list view.
        if (!grid)
            QTest::mouseClick(panel.imagePanel()->viewToggle(), Qt::LeftButton);
        ImageListWidget *list = panel.imagePanel()->list();
        QCOMPARE(list->viewMode(), grid ? QListView::IconMode : QListView::ListMode);
        select(list, rows);
        const auto data = ownDrag(list);
        const QPoint at = aimAt(list, onRow, aim);
        // The events follow the order of a real drag: enter, move, then drop. The data object has
        // to outlive all three, as the events only point to it.
        QVERIFY(drag(list, QEvent::DragEnter, at, data.get()));
        QVERIFY(drag(list, QEvent::DragMove, at, data.get()));
        QVERIFY(list->dropRow() >= 0);
        QVERIFY(drag(list, QEvent::Drop, at, data.get()));
        // The drop ends the marking as well; otherwise the line would stay painted after the move.
        QCOMPARE(list->dropRow(), -1);
        QCOMPARE(pictures(panel.workingScenes()), after);
        QCOMPARE(pictures(f.onDisk()), after);
        // However many rows were moved, a drop is one undo step, so the single undo() at the end
        // has to bring back the whole starting order.
        QCOMPARE(panel.undoDepth(), 1);
        // Names and order of the scenes stay; the moved pictures are selected once rebuilt.
        QCOMPARE(panel.workingScenes().at(0).name, QStringLiteral("Scene 001"));
        // Polled because the list may be rebuilt only after the drop event has returned.
        QTRY_COMPARE(selectedRows(list), selected);
        panel.undo();
        QCOMPARE(pictures(panel.workingScenes()), before);
    }

    void dropMarker_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::newRow("grid") << true;
        QTest::newRow("list") << false;
    }
    void dropMarker()
    {
        QFETCH(bool, grid);
        SceneFixture f;
        f.setScenes(withPictures(split("a b c")));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 0, 1), ScenePanel::Page);
        show(panel);
        if (!grid)
            QTest::mouseClick(panel.imagePanel()->viewToggle(), Qt::LeftButton);
        ImageListWidget *list = panel.imagePanel()->list();
        // Row 0 is selected and dragged, while the marker is looked for on rows 1 and 2. Those
        // stay unselected, so a selection background in the same colour cannot pass for the
        // marker.
        select(list, {0});
        const auto data = ownDrag(list);
        const QColor marker = list->palette().color(QPalette::Highlight);
        auto markedAt = [list, marker](const QPoint &p) {
            // grab() paints the viewport at once, so no repaint has to be awaited. The point is
            // used directly as an image pixel, which fits a device pixel ratio of 1.
            return list->viewport()->grab().toImage().pixelColor(p) == marker;
        };

        QVERIFY(drag(list, QEvent::DragEnter, aimAt(list, 1, Aim::Before), data.get()));
        QVERIFY(drag(list, QEvent::DragMove, aimAt(list, 1, Aim::Before), data.get()));
        // dropRow() names the gap, not the row under the pointer: 1 is in front of the second row,
        // and 3 further down is behind the third.
        QCOMPARE(list->dropRow(), 1);
        const QRect second = list->visualItemRect(list->item(1));
        // The line sits on the edge facing the gap, upright on the left of a grid cell and level
        // on the top of a list row. One pixel inwards lands on it.
        QVERIFY(markedAt(grid ? QPoint(second.left() + 1, second.center().y())
                              : QPoint(second.center().x(), second.top() + 1)));

        // Past the last row: the line is on the far edge of the last row.
        QVERIFY(drag(list, QEvent::DragMove, aimAt(list, 2, Aim::PastTheEnd), data.get()));
        QCOMPARE(list->dropRow(), 3);
        const QRect last = list->visualItemRect(list->item(2));
        // There is no fourth row to carry the line for gap 3, so the point moves to the right or
        // bottom edge of the last one.
        const QPoint far = grid ? QPoint(last.right() - 1, last.center().y()) : QPoint(last.center().x(), last.bottom() - 1);
        QVERIFY(markedAt(far));

        // A leave event has neither position nor data, so both arguments go unused. What matters
        // is that the marker disappears and the pictures stay as they were.
        drag(list, QEvent::DragLeave, QPoint(), nullptr);
        QCOMPARE(list->dropRow(), -1);
        QVERIFY(!markedAt(far));
        QCOMPARE(pictures(panel.workingScenes()), split("a b c"));
    }

    void foreignDragsAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("files from a file manager") << QStringLiteral("files");
        QTest::newRow("rows of another image list") << QStringLiteral("other list");
        QTest::newRow("plain text") << QStringLiteral("text");
    }
    void foreignDragsAreRefused()
    {
        QFETCH(QString, kind);
        SceneFixture f;
        f.setScenes(withPictures(split("a b c")));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 0, 1), ScenePanel::Page);
        show(panel);
        // The same profile in a second editor: its rows look like ours but are not.
        ScenePanel other(f.store.get(), f.id, SceneFixture::info(1, 0, 1), ScenePanel::Manager);
        ImageListWidget *list = panel.imagePanel()->list();
        // This selection is compared again at the end, to show that a refused drag leaves it
        // alone.
        select(list, {0});

        std::unique_ptr<QMimeData> data;
        if (kind == QStringLiteral("files")) {
            data = std::make_unique<QMimeData>();
            data->setUrls({QUrl::fromLocalFile(picture(QStringLiteral("dropped.png")))});
        } else if (kind == QStringLiteral("other list")) {
            // The other panel is never shown, since building drag data needs only its model and
            // selection. It holds the same scenes and the same row is picked, so what sets this
            // drag apart is the list it came from.
            ImageListWidget *theirs = other.imagePanel()->list();
            select(theirs, {0});
            data = ownDrag(theirs);
        } else {
            data = std::make_unique<QMimeData>();
            data->setText(QStringLiteral("hello"));
        }
        // The list's own rows would be accepted at this place, so a refusal here is due to the
        // data and not to the position.
        const QPoint end = aimAt(list, 2, Aim::PastTheEnd);
        QVERIFY(!drag(list, QEvent::DragEnter, end, data.get()));
        QVERIFY(!drag(list, QEvent::DragMove, end, data.get()));
        QCOMPARE(list->dropRow(), -1);
        // A window system would not send a drop after a refused enter. Sending one anyway checks
        // that the drop handler decides for itself.
        QVERIFY(!drag(list, QEvent::Drop, end, data.get()));
        // Lets a rebuild that might have been queued run now, so that it could not slip past the
        // checks below.
        QCoreApplication::processEvents();
        QCOMPARE(pictures(panel.workingScenes()), split("a b c"));
        QCOMPARE(panel.undoDepth(), 0);
        QCOMPARE(list->count(), 3);
        QCOMPARE(selectedRows(list), QList<int>{0});
    }

    void importImages_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("reply"); // empty: no question comes
        QTest::addColumn<QStringList>("after");
        // With no scenes at all, each of the three files brings its own new scene.
        QTest::newRow("empty list, no question") << QStringList() << QString() << split("Shot1 shot2 shot10");
        QTest::newRow("no pictures yet, no question") << split("- -") << QString() << split("Shot1 shot2 shot10");
        // The last picture is in scene index 1, so files go to 2, 3 and a new scene at 4. The
        // empty scene in front of p is not filled.
        QTest::newRow("add to the end") << split("- p - -") << QStringLiteral("Add to the end")
                                        << split("- p Shot1 shot2 shot10");
        // Replacing starts at the first scene: p in the second is overwritten, while the fourth,
        // which no file reaches, stays empty.
        QTest::newRow("replace") << split("- p - -") << QStringLiteral("Replace") << split("Shot1 shot2 shot10 -");
        QTest::newRow("cancel") << split("- p - -") << QStringLiteral("Cancel") << split("- p - -");
    }
    void importImages()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, reply);
        QFETCH(QStringList, after);
        SceneFixture f;
        f.setScenes(withPictures(before));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 0, 1), ScenePanel::Page);
        QList<SceneFileDialogs::Request> requests;
        // Picked in the order 10, 2, 1, while the tables expect 1, 2, 10, so the panel has to sort
        // the files before it assigns them.
        const QStringList chosen{picture(QStringLiteral("shot10.png")), picture(QStringLiteral("shot2.png")),
                                 picture(QStringLiteral("Shot1.png"))};
        SceneFileDialogs::setAnswer([&](const SceneFileDialogs::Request &r) {
            requests << r;
            return chosen;
        });
        // Filled inside the callback but compared after the click, because a failing QCOMPARE in a
        // lambda would leave only the lambda and the test would run on.
        QString title, text;
        if (!reply.isEmpty()) {
            // Set up only for rows with a reply; the others expect the import to finish without
            // any question.
            ModalAnswerer::whenShown([&](QWidget *modal) {
                title = modal->findChild<QLabel *>(QStringLiteral("cardTitle"))->text();
                if (SceneFixture::labelsWith(modal, QStringLiteral("3 image(s) chosen.\n\n2 scene(s) already have "
                                                                   "one. Add after them, or replace?"))
                    == 1)
                    text = QStringLiteral("as asked");
                ModalAnswerer::click(modal, reply);
            });
        }
        QTest::mouseClick(SceneFixture::button(&panel, QStringLiteral("Add images")), Qt::LeftButton);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).title, QStringLiteral("Choose the images"));
        QCOMPARE(requests.at(0).filter, QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp)"));
        QVERIFY(requests.at(0).many);
        if (!reply.isEmpty()) {
            QCOMPARE(title, QStringLiteral("Add images"));
            QCOMPARE(text, QStringLiteral("as asked"));
        }
        QCOMPARE(pictures(panel.workingScenes()), after);
        QCOMPARE(pictures(f.onDisk()), after);
        // An empty reply counts as a change too, since without a question the import goes straight
        // through.
        const bool changed = reply != QStringLiteral("Cancel");
        QCOMPARE(panel.undoDepth(), changed ? 1 : 0);
        // The list has a row for each scene with a picture: "- p Shot1 shot2 shot10" gives 5 - 1 =
        // 4.
        QCOMPARE(panel.imagePanel()->list()->count(), int(after.size() - after.count(QStringLiteral("-"))));
    }

    void importCancelledInTheDialog()
    {
        SceneFixture f;
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 0, 1), ScenePanel::Page);
        // An empty answer stands for a cancelled file dialog. It must create neither a scene nor
        // an undo step.
        SceneFileDialogs::setAnswer([](const SceneFileDialogs::Request &) { return QStringList(); });
        QTest::mouseClick(SceneFixture::button(&panel, QStringLiteral("Add images")), Qt::LeftButton);
        QVERIFY(panel.workingScenes().isEmpty());
        QCOMPARE(panel.undoDepth(), 0);
    }

    void clearSelected()
    {
        SceneFixture f;
        f.setScenes(withPictures(split("a - b c")));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 0, 1), ScenePanel::Manager);
        ImageListWidget *list = panel.imagePanel()->list();
        QPushButton *clear = SceneFixture::button(&panel, QStringLiteral("Clear selected"));
        // Without a selection nothing is asked and nothing changes.
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(panel.undoDepth(), 0);

        // List rows 0 and 2 are a and c, which sit in scene indexes 0 and 3. Taking the rows for
        // scene indexes would clear a and b instead.
        select(list, {0, 2});
        int asked = 0;
        ModalAnswerer::whenShown([&](QWidget *modal) {
            asked = SceneFixture::labelsWith(modal, QStringLiteral("Remove the image from 2 selected scene(s)?"));
            ModalAnswerer::click(modal, QStringLiteral("Yes"));
        });
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(pictures(panel.workingScenes()), split("- - b -"));
        QCOMPARE(list->count(), 1);
        QVERIFY(panel.dirty());
        panel.undo();
        QCOMPARE(pictures(panel.workingScenes()), split("a - b c"));
    }

    void rowsAndViews()
    {
        SceneFixture f;
        QList<Scene> scenes = withPictures(split("a b -"));
        scenes[0].name = QStringLiteral("<b>Bold</b> scene");
        // A file name with markup in it, shown as typed.
        scenes[1].image = picture(QStringLiteral("<i>tilted<i> & co.png"));
        // The fourth scene points to a file that is never created. The third has no picture, so
        // this one becomes list row 2 with scene index 3.
        scenes.append(SceneFixture::scenes(1).first());
        scenes[3].image = TestEnvironment::root() + QStringLiteral("/deleted.png");
        f.setScenes(scenes);
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 0, 1), ScenePanel::Page);
        show(panel);
        ImagePanel *images = panel.imagePanel();
        ImageListWidget *list = images->list();
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->viewMode(), QListView::IconMode);
        QCOMPARE(list->gridSize(), QSize(144, 160));
        QCOMPARE(list->iconSize(), QSize(100, 100));
        QCOMPARE(images->viewToggle()->text(), QStringLiteral("List view"));
        // The item text keeps the markup unescaped because item views draw it as plain text. The
        // tool tip can be read as rich text, so that one goes through shownText().
        QCOMPARE(list->item(0)->text(), QStringLiteral("<b>Bold</b> scene"));
        QCOMPARE(shownText(list->item(1)->toolTip()), QDir::toNativeSeparators(scenes[1].image));
        QCOMPARE(list->item(2)->data(ImagePanel::kSceneRole).toInt(), 3);
        // Thumbnails arrive from the thread pool; a missing file gets a note instead.
        QTRY_COMPARE(rowsWithIcons(list), 2);
        // The note replaces the path only once loading has failed, hence the polling. The icon
        // stays null, which is why two of the three rows have one.
        QTRY_COMPARE(list->item(2)->toolTip(), QStringLiteral("The image file was not found."));
        QVERIFY(list->item(2)->icon().isNull());

        QTest::mouseClick(images->viewToggle(), Qt::LeftButton);
        QCOMPARE(list->viewMode(), QListView::ListMode);
        QCOMPARE(list->iconSize(), QSize(56, 56));
        QCOMPARE(images->viewToggle()->text(), QStringLiteral("Grid view"));
        // The list view adds the file name on a second line under the scene name; the grid shows
        // the scene name alone.
        QCOMPARE(list->item(1)->text(), QStringLiteral("Scene 002\n<i>tilted<i> & co.png"));
        QCOMPARE(list->item(1)->sizeHint().height(), 62);
        // In QListView a static movement, the default of list mode, turns dragging off. These two
        // checks make sure that rows can still be dragged after the switch.
        QVERIFY(list->dragEnabled());
        QCOMPARE(list->dragDropMode(), QAbstractItemView::DragDrop);
        QTRY_COMPARE(rowsWithIcons(list), 2); // from the cache this time
        QTest::mouseClick(images->viewToggle(), Qt::LeftButton);
        // Going back has to restore the grid's own sizes, not keep those of the list view.
        QCOMPARE(list->viewMode(), QListView::IconMode);
        QCOMPARE(list->gridSize(), QSize(144, 160));
    }

    void onlyRowsInViewGetThumbnails()
    {
        SceneFixture f;
        QList<Scene> scenes = SceneFixture::scenes(300);
        // All 300 scenes share one file, so a single picture is enough to test which rows ask for
        // a thumbnail.
        const QString path = picture(QStringLiteral("same.png"));
        for (Scene &s : scenes)
            s.image = path;
        f.setScenes(scenes);
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 0, 1), ScenePanel::Page);
        show(panel);
        ImageListWidget *list = panel.imagePanel()->list();
        QTRY_VERIFY(!list->item(0)->icon().isNull());
        QCoreApplication::processEvents();
        // The first thumbnail has arrived and pending events have run, yet the last row, far below
        // the view, must not have been handled.
        QVERIFY(!list->item(299)->data(ImagePanel::kHandledRole).toBool());
        // A window of 1100 x 760 has room for 7 cells of 144 across and 5 started rows of 160,
        // about 35 in view. The limit of 100 leaves room for other layouts but is far below 300.
        QVERIFY(rowsWithIcons(list) < 100);
        // Nothing but the scrolling brings the last rows into view, so their thumbnails have to be
        // requested in response to it.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QTRY_VERIFY(!list->item(299)->icon().isNull());
    }

    void placeholderWhileEmpty()
    {
        SceneFixture f;
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 0, 1), ScenePanel::Page);
        show(panel);
        ImageListWidget *list = panel.imagePanel()->list();
        QCOMPARE(list->placeholder, QStringLiteral("No images yet.\nClick Add images."));
        const QImage with = list->viewport()->grab().toImage();
        // The text is a plain field, and the next grab() paints from its current value. Nothing
        // else changes between the two images, so any difference comes from the placeholder being
        // drawn.
        list->placeholder.clear();
        const QImage without = list->viewport()->grab().toImage();
        QVERIFY(with != without);
    }
};

QV_TEST_MAIN(TestImagePanel)
#include "tst_ImagePanel.moc"
