/*
 * Drives the real picker dialog the way a user does and checks what it shows and returns. A fixed
 * workflow with two stages fills four lists, which the helpers find by their place on screen and
 * tick with real mouse clicks. As exec() blocks, the answer to a dialog is arranged before it is
 * called: some clicks, then a button, the close cross or Escape. The code that exec() returns and
 * the JSON result are compared afterwards. Other tests feed a saved result back into the workflow
 * analysis or use the static list functions without a dialog.
 */
#include "scenes/PromptPickerDialog.h"
#include "support/ModalAnswerer.h"
#include "support/TestMain.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextDocument>

#include <algorithm>

namespace {

// Input and class are the same for each candidate made here, so the node id alone tells the rows
// apart.
WorkflowCandidate candidate(const char *node, const char *label, const char *preview)
{
    WorkflowCandidate c;
    c.node = QString::fromUtf8(node);
    c.input = QStringLiteral("text");
    c.classType = QStringLiteral("CLIPTextEncode");
    c.label = QString::fromUtf8(label);
    c.preview = QString::fromUtf8(preview);
    return c;
}

// The class is left empty, so a class found in a result cannot have come from these targets.
QList<WorkflowTarget> targets(std::initializer_list<const char *> nodes)
{
    QList<WorkflowTarget> out;
    for (const char *node : nodes) {
        WorkflowTarget t;
        t.node = QString::fromUtf8(node);
        t.input = QStringLiteral("text");
        out.append(t);
    }
    return out;
}

// An image and a video stage over four candidates. The video stage names a target that is no
// candidate (99) and lists its negatives out of candidate order.
WorkflowInfo twoStages()
{
    WorkflowInfo info;
    info.ok = true;
    info.manual = true;
    info.candidates = {candidate("6", "Positive", "a cat"), candidate("7", "Negative", "blurry"),
                       candidate("60", "Video prompt", "it moves"), candidate("61", "Video negative", "")};
    WorkflowStage image;
    image.positive = targets({"6"});
    image.negative = targets({"7"});
    WorkflowStage video;
    video.video = true;
    video.positive = targets({"60", "99"});
    video.negative = targets({"61", "7"});
    info.stages = {image, video};
    return info;
}

// Keeps the order of the ids. Since JSON arrays compare in order, the expected ids must be written
// in candidate order.
QJsonArray array(const QStringList &nodes)
{
    QJsonArray out;
    for (const QString &node : nodes)
        out.append(QJsonObject{{QStringLiteral("node"), node}, {QStringLiteral("input"), QStringLiteral("text")}});
    return out;
}

// The override with these node ids, input "text" everywhere.
QJsonObject overrideOf(const QStringList &imagePositive, const QStringList &imageNegative,
                     const QStringList &videoPositive, const QStringList &videoNegative)
{
    return QJsonObject{
        {QStringLiteral("image"),
         QJsonObject{{QStringLiteral("positive"), array(imagePositive)}, {QStringLiteral("negative"), array(imageNegative)}}},
        {QStringLiteral("video"),
         QJsonObject{{QStringLiteral("positive"), array(videoPositive)}, {QStringLiteral("negative"), array(videoNegative)}}}};
}

// Lets the data rows write plain string literals where a QStringList is needed.
QStringList ids(std::initializer_list<const char *> nodes)
{
    QStringList out;
    for (const char *node : nodes)
        out.append(QString::fromUtf8(node));
    return out;
}

// The dialog's lists as the user sees them: top to bottom, left to right.
QList<QListWidget *> listsOf(QWidget *dialog)
{
    // findChildren follows the object tree, which need not match the screen, hence the sort below.
    QList<QListWidget *> lists = dialog->findChildren<QListWidget *>();
    // The lists may have different parents, so their corners are compared in the dialog's
    // coordinates. Lists at the same height count as one line and are ordered by x. The positions
    // mean something only once the dialog has been laid out, so call this after it is shown.
    std::sort(lists.begin(), lists.end(), [dialog](QListWidget *a, QListWidget *b) {
        const QPoint pa = a->mapTo(dialog, QPoint());
        const QPoint pb = b->mapTo(dialog, QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return lists;
}

// Clicks the check box of one row, where the item delegate looks for it.
void clickCheck(QListWidget *list, int row)
{
    // A failed QVERIFY leaves only this helper, not the test that called it, so the caller goes on
    // with its next step.
    QListWidgetItem *item = list->item(row);
    QVERIFY(item);
    // Scroll before asking for the rectangle: it is in viewport coordinates and changes when the
    // list scrolls.
    list->scrollToItem(item);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualItemRect(item);
    // The style works out the place of the check box from this option alone, so it has to describe
    // the row as it is drawn: with a box, a text and wrapping.
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay
                      | QStyleOptionViewItem::WrapText;
    option.checkState = item->checkState();
    option.text = item->text();
    option.index = list->model()->index(row, 0);
    option.widget = list;
    const QRect check = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QVERIFY(check.isValid());
    // The state is compared before and after, so a click that misses the box fails here with the
    // row's text instead of later as a puzzling result.
    const Qt::CheckState before = item->checkState();
    // The click goes to the viewport, since the rectangle is in its coordinates and it is the
    // widget that receives a list's mouse events.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, check.center());
    QVERIFY2(item->checkState() != before, qPrintable(item->text()));
}

// A partly checked row counts as not checked.
QList<bool> checks(QListWidget *list)
{
    QList<bool> out;
    for (int row = 0; row < list->count(); ++row)
        out.append(list->item(row)->checkState() == Qt::Checked);
    return out;
}

// What a tool tip shows of its text, rich or plain as the tool tip decides.
QString shownToolTip(const QString &tip)
{
    // QToolTip makes the same guess about its text. Markup in a tip that was not escaped would be
    // rendered and its tags lost, so the result would differ from the text of the row.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

} // namespace

class TestPromptPickerDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every stage shows both lists, each with every candidate, ticked as the analysis chose.
    void lists()
    {
        PromptPickerDialog dialog(twoStages(), nullptr);
        dialog.show();
        // The lists are sorted by position below, which needs a window that is already laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.width() >= 900);
        const QList<QListWidget *> lists = listsOf(&dialog);
        QCOMPARE(lists.size(), 4);
        for (QListWidget *list : lists) {
            QCOMPARE(list->count(), 4);
            QCOMPARE(list->item(0)->text(), QStringLiteral("\"a cat\"  —  Positive"));
            QCOMPARE(list->item(3)->text(), QStringLiteral("(empty text)  —  Video negative"));
            QVERIFY(list->isVisible());
        }
        QCOMPARE(checks(lists.at(0)), QList<bool>({true, false, false, false}));
        QCOMPARE(checks(lists.at(1)), QList<bool>({false, true, false, false}));
        // The video stage also names 99, which has no row, so only row 2 for node 60 is ticked.
        QCOMPARE(checks(lists.at(2)), QList<bool>({false, false, true, false}));
        QCOMPARE(checks(lists.at(3)), QList<bool>({false, true, false, true}));

        // Labels are counted by text over the whole dialog: each heading once for its stage, each
        // list title twice because both stages have it.
        QStringList titles;
        const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
        for (const QLabel *label : labels)
            titles << label->text();
        QCOMPARE(titles.count(QStringLiteral("Image stage")), 1);
        QCOMPARE(titles.count(QStringLiteral("Video stage")), 1);
        QCOMPARE(titles.count(QStringLiteral("Prompt (what you want)")), 2);
        QCOMPARE(titles.count(QStringLiteral("Negative prompt (what to avoid)")), 2);
    }

    // Clicks on the check boxes, then one way out; list k is the k-th list top to bottom, left
    // to right (image prompt, image negative, video prompt, video negative).
    void ticksAndResults_data()
    {
        QTest::addColumn<QList<QPoint>>("clicks"); // x: list, y: row
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("code");
        QTest::addColumn<QJsonObject>("result"); // checked after 1 only

        // 99 is no candidate and drops out; 7 and 61 come back in candidate order.
        const QJsonObject unchanged = overrideOf(ids({"6"}), ids({"7"}), ids({"60"}), ids({"7", "61"}));
        QTest::newRow("save unchanged") << QList<QPoint>() << "Save" << 1 << unchanged;
        // List 3 is the video negative and row 0 is node 6. The new tick joins 7 and 61 and comes
        // first, as rows decide the order and not the time of the click.
        QTest::newRow("tick only in the video negative")
            << QList<QPoint>{{3, 0}} << "Save" << 1 << overrideOf(ids({"6"}), ids({"7"}), ids({"60"}), ids({"6", "7", "61"}));
        // Row 1 is node 7, already ticked in the image negative. Ticking it in the image prompt
        // must not clear it there.
        QTest::newRow("one candidate in both lists of a stage")
            << QList<QPoint>{{0, 1}} << "Save" << 1 << overrideOf(ids({"6", "7"}), ids({"7"}), ids({"60"}), ids({"7", "61"}));
        // Both clicks remove the only tick of their list. The image entry stays in the result with
        // two empty arrays.
        QTest::newRow("untick a whole stage") << QList<QPoint>{{0, 0}, {1, 1}} << "Save" << 1
                                              << overrideOf({}, {}, ids({"60"}), ids({"7", "61"}));
        QTest::newRow("tick and untick again") << QList<QPoint>{{2, 3}, {2, 3}} << "Save" << 1 << unchanged;
        // Code 2 tells this way out apart from saving (1) and leaving (0). The empty object is a
        // filler, as the result is compared only after 1.
        QTest::newRow("back to automatic") << QList<QPoint>{{0, 2}} << "Back to automatic" << 2 << QJsonObject();
        QTest::newRow("close cross after changes") << QList<QPoint>{{0, 0}, {3, 2}} << "cross" << 0 << QJsonObject();
        QTest::newRow("escape after changes") << QList<QPoint>{{1, 0}} << "escape" << 0 << QJsonObject();
    }
    void ticksAndResults()
    {
        QFETCH(QList<QPoint>, clicks);
        QFETCH(QString, way);
        QFETCH(int, code);
        QFETCH(QJsonObject, result);

        QWidget window;
        window.resize(1200, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PromptPickerDialog dialog(twoStages(), &window);
        bool answered = false;
        // Set up before exec(), which does not return until the dialog closes. The references to
        // local variables stay valid because they outlive that call.
        ModalAnswerer::whenShown([&](QWidget *modal) {
            // Records that the modal widget being answered was this dialog and not some other one.
            answered = modal == &dialog;
            const QList<QListWidget *> lists = listsOf(modal);
            for (const QPoint &click : clicks) {
                // A missing list is skipped instead of read out of range; the comparison of the
                // results then shows the difference.
                if (click.x() < lists.size())
                    clickCheck(lists.at(click.x()), click.y());
            }
            // If no button with the given text can be clicked, Escape still ends the dialog. The
            // test then fails on the code, 0 instead of 1 or 2, and does not hang in exec().
            if (way == QLatin1String("cross"))
                ModalAnswerer::clickClose(modal);
            else if (way == QLatin1String("escape"))
                ModalAnswerer::pressEscape(modal);
            else if (!ModalAnswerer::click(modal, way))
                ModalAnswerer::pressEscape(modal);
        });
        const int got = dialog.exec();
        QVERIFY(answered);
        QCOMPARE(got, code);
        if (code == 1)
            QCOMPARE(dialog.result(), result);
    }

    // What Save gives, stored as the override, makes the analysis choose the same prompts.
    void savedOverrideKeepsTheAnalysis()
    {
        const QString graph = QStringLiteral(QV_TEST_DATA_DIR "/workflows/image_and_video/graph.json");
        // The first analysis runs without an override, so its stages are the automatic choice that
        // the saved result has to reproduce.
        const WorkflowInfo before = WorkflowAnalyzer::analyzeFile(graph, QJsonObject(), QJsonObject());
        QVERIFY(before.ok);
        QCOMPARE(before.stages.size(), 2);
        QVERIFY(before.candidates.size() >= 4);

        PromptPickerDialog dialog(before, nullptr);
        ModalAnswerer::clickWhenShown(QStringLiteral("Save"));
        QCOMPARE(dialog.exec(), 1);
        const QJsonObject chosen = dialog.result();
        const WorkflowInfo after = WorkflowAnalyzer::analyzeFile(graph, chosen, QJsonObject());
        QVERIFY(after.ok);
        // Shows that the override was really used. Without this check, an ignored override would
        // pass too, since the automatic choice is the same.
        QVERIFY(after.manual);
        QCOMPARE(after.stages.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(after.stages.at(i).video, before.stages.at(i).video);
            QCOMPARE(after.stages.at(i).positive, before.stages.at(i).positive);
            QCOMPARE(after.stages.at(i).negative, before.stages.at(i).negative);
        }
    }

    void noStages()
    {
        // There are candidates but no stage to show them in, so the dialog has no list. Save still
        // returns 1, with an empty object.
        WorkflowInfo info;
        info.candidates = {candidate("6", "Positive", "a cat")};
        PromptPickerDialog dialog(info, nullptr);
        ModalAnswerer::clickWhenShown(QStringLiteral("Save"));
        QCOMPARE(dialog.exec(), 1);
        QVERIFY(dialog.findChildren<QListWidget *>().isEmpty());
        QCOMPARE(dialog.result(), QJsonObject());
    }

    // Only a full tick counts.
    void partialTick()
    {
        const WorkflowInfo info = twoStages();
        // Rows 0 and 2 start ticked. No dialog takes part here, so the scoped pointer deletes the
        // list.
        QScopedPointer<QListWidget> list(PromptPickerDialog::makeList(info, targets({"6", "60"})));
        // Row 2 goes from ticked to partly ticked and must drop out, which leaves node 6 alone.
        list->item(2)->setCheckState(Qt::PartiallyChecked);
        const QList<WorkflowTarget> got = PromptPickerDialog::checked(list.data(), info);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.at(0).node, QStringLiteral("6"));
        // The targets passed in had no class, so this one was taken from the candidate.
        QCOMPARE(got.at(0).classType, QStringLiteral("CLIPTextEncode"));
    }

    // Node titles and texts come from the workflow file: rows and tool tips show them as typed.
    void namesArePlainText()
    {
        WorkflowInfo info;
        // The label mixes tags with an entity: &amp; has to stay as these five characters and must
        // not turn into a single ampersand.
        info.candidates = {candidate("6", "<b>Bold</b> &amp; title", "<img src=x> a cat"),
                           candidate("7", "<i>Empty</i>", "")};
        QScopedPointer<QListWidget> list(PromptPickerDialog::makeList(info, {}));
        const QStringList expected{QStringLiteral("\"<img src=x> a cat\"  —  <b>Bold</b> &amp; title"),
                                   QStringLiteral("(empty text)  —  <i>Empty</i>")};
        for (int row = 0; row < list->count(); ++row) {
            QCOMPARE(list->item(row)->text(), expected.at(row));
            // Compares what a user would read in the tip, not the raw string, so a tip may be
            // escaped as long as it shows the same text as the row.
            QCOMPARE(shownToolTip(list->item(row)->toolTip()), expected.at(row));
        }
    }
};

QV_TEST_MAIN(TestPromptPickerDialog)
#include "tst_PromptPickerDialog.moc"
