/*
 * Checks the rules for moving, assigning and clearing pictures on plain lists of scenes, with no
 * widget involved. Short words stand for picture paths: split() makes a list of them,
 * withPictures() puts them into scenes, and pictures() reads them back after the call, so a whole
 * result is compared as one line of text. The drop position tests use fixed rectangles instead of
 * a real view. Functions ending in _data supply the rows for the test of the same name.
 */
#include "scenes/ImageOrder.h"
#include "support/TestMain.h"

#include <QTest>

namespace {

// Scenes "S1", "S2", ... with the given pictures in slot `slot`; "-" is a scene without one.
QList<Scene> withPictures(const QStringList &pictures, int slot = 0)
{
    QList<Scene> out;
    for (int i = 0; i < pictures.size(); ++i) {
        Scene s;
        s.id = QStringLiteral("id%1").arg(i);
        s.name = QStringLiteral("S%1").arg(i + 1);
        // With "-" the slot is not even written. For a slot above 0, imageRef() would otherwise
        // lengthen the scene's `more` list with an empty entry.
        if (pictures.at(i) != QLatin1String("-"))
            s.imageRef(slot) = pictures.at(i);
        out.append(s);
    }
    return out;
}

QStringList pictures(const QList<Scene> &scenes, int slot = 0)
{
    QStringList out;
    for (const Scene &s : scenes)
        out << (s.imageAt(slot).isEmpty() ? QStringLiteral("-") : s.imageAt(slot));
    return out;
}

// A space separates the entries, so a picture name used in these tests cannot contain one.
QStringList split(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Three grid cells of 144 x 160 in one row, or three list rows of 300 x 62.
QList<QRect> cells(bool grid)
{
    // QRect edges are inclusive: the grid cells span x 0-143, 144-287 and 288-431, and the list
    // rows y 0-61, 62-123 and 124-185. The drop points in the table are chosen against these
    // edges.
    QList<QRect> out;
    for (int i = 0; i < 3; ++i)
        out << (grid ? QRect(i * 144, 0, 144, 160) : QRect(0, i * 62, 300, 62));
    return out;
}

} // namespace

class TestImageOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void move_data()
    {
        QTest::addColumn<QStringList>("before");
        // Rows count only the scenes that have a picture: in "A - B" row 1 is B, although B sits
        // in scene index 2.
        QTest::addColumn<QList<int>>("rows");
        // The target is a gap counted before anything is taken out: 0 is in front of the first
        // row, and 4 is behind the last of four.
        QTest::addColumn<int>("target");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        // Taking B out leaves A C D, and gap 4 shrinks by the one row removed ahead of it, so B
        // lands at row 3.
        QTest::newRow("one row past the last") << split("A B C D") << QList<int>{1} << 4 << split("A C D B") << 3 << 1;
        QTest::newRow("two rows to the front") << split("A B C D") << QList<int>{2, 3} << 0 << split("C D A B") << 0 << 2;
        QTest::newRow("a scene without picture keeps none")
            << split("A - B") << QList<int>{1} << 0 << split("B - A") << 0 << 1;
        QTest::newRow("dropped onto itself") << split("A B C") << QList<int>{1} << 1 << split("A B C") << 1 << 1;
        // Gap 2 lies between the two moved rows. One of them is ahead of it, so the block lands at
        // 2 - 1 = 1, where it already was.
        QTest::newRow("dropped inside the moved block")
            << split("A B C D") << QList<int>{1, 2} << 2 << split("A B C D") << 1 << 2;
        // Only row 0 lies ahead of gap 2, so A and E go into B C D at row 1 and keep their order.
        // `first` and `count` then describe one unbroken block.
        QTest::newRow("rows apart come together in order")
            << split("A B C D E") << QList<int>{0, 4} << 2 << split("B A E C D") << 1 << 2;
        QTest::newRow("rows beyond the list are ignored")
            << split("A B C D") << QList<int>{1, 9} << 0 << split("B A C D") << 0 << 1;
        // Gap 7 is cut to 3, the end of the list; less the removed row that gives row 2.
        QTest::newRow("target beyond the end is the end")
            << split("A B C") << QList<int>{0} << 7 << split("B C A") << 2 << 1;
    }
    void move()
    {
        QFETCH(QStringList, before);
        QFETCH(QList<int>, rows);
        QFETCH(int, target);
        QFETCH(QStringList, after);
        QFETCH(int, first);
        QFETCH(int, count);
        const QList<Scene> scenes = withPictures(before);
        const ImageOrder::Moved moved = ImageOrder::move(scenes, 0, rows, target);
        QCOMPARE(pictures(moved.scenes), after);
        QCOMPARE(moved.first, first);
        QCOMPARE(moved.count, count);
        // Only pictures change hands: the scenes stay where they were.
        for (int i = 0; i < scenes.size(); ++i) {
            QCOMPARE(moved.scenes.at(i).id, scenes.at(i).id);
            QCOMPARE(moved.scenes.at(i).name, scenes.at(i).name);
        }
    }

    void moveTouchesOnlyItsSlot()
    {
        // The two slots are filled differently on purpose. Row 1 is scene index 1 in slot 1 but
        // scene index 2 in slot 0, so looking up rows in the wrong slot would move another
        // picture.
        QList<Scene> scenes = withPictures(split("a - b"), 0);
        scenes[0].imageRef(1) = QStringLiteral("X");
        scenes[1].imageRef(1) = QStringLiteral("Y");
        scenes[2].imageRef(1) = QStringLiteral("Z");
        // Rows of slot 1: X Y Z; Y goes first.
        const ImageOrder::Moved moved = ImageOrder::move(scenes, 1, {1}, 0);
        QCOMPARE(pictures(moved.scenes, 1), split("Y X Z"));
        QCOMPARE(pictures(moved.scenes, 0), split("a - b"));
        // filled() gives scene indexes, not rows, so the empty scene 1 shows up as a gap in the
        // numbers.
        QCOMPARE(ImageOrder::filled(moved.scenes, 0), (QList<int>{0, 2}));
    }

    void dropPosition_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QPoint>("point");
        // A position is a gap between rows, from 0 in front of the first to 3 behind the third.
        QTest::addColumn<int>("position");
        // x 150 falls in the cell from 144 to 287, left of its middle, so the drop goes in front
        // of row 1. x 280 in the next entry is right of the middle and goes behind it.
        QTest::newRow("grid: left half of a cell") << true << QPoint(150, 80) << 1;
        QTest::newRow("grid: right half of a cell") << true << QPoint(280, 80) << 2;
        QTest::newRow("grid: the right edge belongs to the cell") << true << QPoint(143, 10) << 1;
        QTest::newRow("grid: past the last cell, nearest is the last") << true << QPoint(600, 80) << 3;
        // No cell holds this point. The nearest is the first one, and x 20 is in its left half,
        // which gives 0 and not the end of the list.
        QTest::newRow("grid: below the row") << true << QPoint(20, 400) << 0;
        QTest::newRow("list: upper half of a row") << false << QPoint(10, 70) << 1;
        QTest::newRow("list: lower half of a row") << false << QPoint(10, 120) << 2;
        QTest::newRow("list: below the last row") << false << QPoint(10, 500) << 3;
        QTest::newRow("list: above the first row") << false << QPoint(10, -40) << 0;
    }
    void dropPosition()
    {
        QFETCH(bool, grid);
        QFETCH(QPoint, point);
        QFETCH(int, position);
        QCOMPARE(ImageOrder::dropPosition(cells(grid), point, grid), position);
    }

    void dropPositionWithoutRows()
    {
        QCOMPARE(ImageOrder::dropPosition({}, QPoint(5, 5), true), 0);
    }

    void naturalOrderOfFileNames()
    {
        // The folders are chosen so that sorting by full path would give a, b, c. The expected
        // order follows the file name alone and reads 2 as smaller than 10, where a plain text
        // comparison would put shot10 before shot2.
        const QStringList chosen{QStringLiteral("/b/shot10.png"), QStringLiteral("/c/shot2.png"),
                                 QStringLiteral("/a/z/Shot1.png")};
        QCOMPARE(ImageOrder::sortedByName(chosen),
                 (QStringList{QStringLiteral("/a/z/Shot1.png"), QStringLiteral("/c/shot2.png"),
                              QStringLiteral("/b/shot10.png")}));
    }

    void assign_data()
    {
        QTest::addColumn<QStringList>("before");
        // Scene index that takes the first file. From 2, x and y fill indexes 2 and 3 of the four
        // scenes and z needs a new fifth scene; from 0, p is overwritten and the fourth scene
        // stays empty.
        QTest::addColumn<int>("start");
        QTest::addColumn<QStringList>("after");
        // Three files x y z; scenes 1 to 4 with a picture in scene 2 only.
        QTest::newRow("add to the end") << split("- p - -") << 2 << split("- p x y z");
        QTest::newRow("replace") << split("- p - -") << 0 << split("x y z -");
        QTest::newRow("into no scenes") << QStringList() << 0 << split("x y z");
    }
    void assign()
    {
        QFETCH(QStringList, before);
        QFETCH(int, start);
        QFETCH(QStringList, after);
        const QList<Scene> scenes = withPictures(before);
        const QList<Scene> out = ImageOrder::assign(scenes, 0, split("x y z"), start);
        QCOMPARE(pictures(out), after);
        // Only scenes that assign() had to append are checked here. The number in the name counts
        // from 1 and is padded to three digits, so index 4 becomes "Scene 005".
        for (int i = int(scenes.size()); i < out.size(); ++i) {
            QCOMPARE(out.at(i).name, QStringLiteral("Scene %1").arg(i + 1, 3, 10, QLatin1Char('0')));
            QVERIFY(out.at(i).selected);
            QCOMPARE(out.at(i).id.size(), 36);
        }
    }

    void lastFilled()
    {
        // The result is a scene index, with -1 for no picture at all. One past it is the start
        // used for "add to the end" in the assign table: 1 + 1 = 2.
        QCOMPARE(ImageOrder::lastFilled(withPictures(split("- p - -")), 0), 1);
        QCOMPARE(ImageOrder::lastFilled(withPictures(split("- -")), 0), -1);
        QCOMPARE(ImageOrder::lastFilled({}, 0), -1);
    }

    void clearing()
    {
        QList<Scene> scenes = withPictures(split("a b c"));
        scenes[1].imageRef(2) = QStringLiteral("b3");
        // Every scene: slot 2 is emptied through the writable slot, so shorter lists grow to it.
        const QList<Scene> all = ImageOrder::cleared(scenes, 2);
        // Slot 0 is kept outside `more`, so slot 2 is its second entry and emptying it leaves two
        // empty strings.
        QCOMPARE(all.at(0).more, (QStringList{QString(), QString()}));
        QCOMPARE(all.at(1).more, (QStringList{QString(), QString()}));
        QCOMPARE(pictures(all), split("a b c"));
        // Chosen scenes only; an index off the list is skipped.
        const QList<Scene> some = ImageOrder::cleared(scenes, 0, {0, 2, 7});
        QCOMPARE(pictures(some), split("- b -"));
    }

    void questions()
    {
        QCOMPARE(ImageOrder::importQuestion(3, 1),
                 QStringLiteral("3 image(s) chosen.\n\n2 scene(s) already have one. Add after them, or replace?"));
        // The first argument is the number of picture inputs and the second the slot, counted from
        // 0 but shown from 1. With a single input the question carries no number.
        QCOMPARE(ImageOrder::clearQuestion(1, 0), QStringLiteral("Remove the image from every scene?"));
        QCOMPARE(ImageOrder::clearQuestion(3, 1), QStringLiteral("Remove image 2 from every scene?"));
        QCOMPARE(ImageOrder::clearSelectedQuestion(2), QStringLiteral("Remove the image from 2 selected scene(s)?"));
    }
};

// This runs without a GUI application, which works as long as the tests use only value types such
// as QRect and QPoint and create no widget.
QV_TEST_GUILESS_MAIN(TestImageOrder)
#include "tst_ImageOrder.moc"
