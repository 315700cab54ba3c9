/*
 * Checks the text that is built from scenes: the summary line, and the rich text of a closed card
 * with its single values. No panel or store takes part. Each test makes Scene values by hand,
 * takes the prompt slots from a fixture workflow and compares the result with a literal string. A
 * prompt belongs to a slot through the slot's key, so scenes and slots must come from matching
 * workflows. Since the strings are compared exactly, even a harmless change of markup has to be
 * repeated here.
 */
#include "model/SceneTools.h"
#include "scenes/SceneCardText.h"
#include "scenes/SceneSummary.h"
#include "support/SceneFixture.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTextDocument>

namespace {

// Shows up as #123456 in the expected markup, which proves that the label colour comes from the
// argument. The gray and orange in the markup are fixed by the text code itself.
const QColor kMuted(0x12, 0x34, 0x56);

// The checks need a picture path that exists but never its pixels, so plain text will do as
// content. The file is written on the first call and reused afterwards.
QString existingPicture()
{
    const QString path = TestEnvironment::root() + QStringLiteral("/picture.png");
    QFile f(path);
    if (!f.exists() && f.open(QIODevice::WriteOnly))
        f.write("not decoded here");
    return path;
}

// The defaults give a ticked scene without pictures, so a row spells out only what it is about.
// The first picture goes in image and the further ones in more.
Scene scene(const QString &name, const QMap<QString, QString> &prompts, bool selected = true,
            const QString &image = QString(), const QStringList &more = {})
{
    Scene s;
    s.name = name;
    s.prompts = prompts;
    s.selected = selected;
    s.image = image;
    s.more = more;
    return s;
}

// What a label shows of the rich text.
QString shown(const QString &html)
{
    // Going through a real document drops the tags and decodes the entities, and each paragraph
    // ends up on a line of its own. Text that was not escaped would vanish here as markup.
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

} // namespace

// Summary line and closed-card text: the exact strings the user reads.
class TestSceneTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void summary_data()
    {
        QTest::addColumn<QList<Scene>>("scenes");
        QTest::addColumn<int>("negatives");
        QTest::addColumn<int>("images");
        QTest::addColumn<bool>("pageMode");
        QTest::addColumn<QString>("text");

        // Rows without a negative prompt use this key as well, so the key of the first slot must
        // not depend on how many negatives the workflow has.
        const QString p = SceneTools::slotsFor(SceneFixture::info(1, 1)).at(0).key;
        const QString pic = existingPicture();
        // Nothing here creates this file; it stands for a picture that has been moved or deleted.
        const QString gone = TestEnvironment::root() + QStringLiteral("/gone.png");
        // The middle scene is unticked, so page mode has to report 2 of 3 as selected.
        const QList<Scene> three{scene(QStringLiteral("a"), {{p, QStringLiteral("x")}}),
                                 scene(QStringLiteral("b"), {{p, QStringLiteral("y")}}, false),
                                 scene(QStringLiteral("c"), {{p, QStringLiteral("z")}})};

        QTest::newRow("page, no scenes") << QList<Scene>() << 0 << 0 << true << QStringLiteral("0 scene(s)");
        QTest::newRow("manager, no scenes") << QList<Scene>() << 0 << 0 << false << QStringLiteral("0 scene(s)");
        QTest::newRow("page, ticks") << three << 0 << 0 << true << QStringLiteral("3 scene(s) / 2 selected");
        QTest::newRow("manager, no ticks shown") << three << 0 << 0 << false << QStringLiteral("3 scene(s)");
        // The scene has no entry for the negative slot. Leaving a negative prompt out is normal
        // and raises no warning.
        QTest::newRow("empty negative is no problem")
            << QList<Scene>{scene(QStringLiteral("a"), {{p, QStringLiteral("x")}})} << 1 << 0 << false
            << QStringLiteral("1 scene(s)");
        // A prompt of spaces and a prompt that is missing altogether count the same: both scenes
        // need attention.
        QTest::newRow("blank positive needs attention")
            << QList<Scene>{scene(QStringLiteral("a"), {{p, QStringLiteral("  ")}}), scene(QStringLiteral("b"), {})}
            << 0 << 0 << true << QStringLiteral("2 scene(s) / 2 selected — 2 scene(s) need attention");
        // A picture is counted by its path, even when the file is gone: a and b give 2. Attention
        // is needed where the file is missing (b) or no picture is set (c), which also gives 2,
        // for different scenes.
        QTest::newRow("pictures counted and checked")
            << QList<Scene>{scene(QStringLiteral("a"), {{p, QStringLiteral("x")}}, true, pic),
                            scene(QStringLiteral("b"), {{p, QStringLiteral("x")}}, true, gone),
                            scene(QStringLiteral("c"), {{p, QStringLiteral("x")}})}
            << 0 << 1 << false << QStringLiteral("3 scene(s), 2 image(s) — 2 scene(s) need attention");
        // Scene a fills both slots. Scene b has an empty first slot and two further pictures, of
        // which only one fits a two-slot workflow. That makes 2 + 1 = 3 pictures, and b needs
        // attention for its empty slot.
        QTest::newRow("two picture slots")
            << QList<Scene>{scene(QStringLiteral("a"), {{p, QStringLiteral("x")}}, true, pic, {pic}),
                            scene(QStringLiteral("b"), {{p, QStringLiteral("x")}}, true, QString(), {pic, pic})}
            << 0 << 2 << true << QStringLiteral("2 scene(s) / 2 selected, 3 image(s) — 1 scene(s) need attention");
        // The file is missing, but the workflow takes no pictures, so it is neither counted nor
        // reported.
        QTest::newRow("no image input: pictures not mentioned")
            << QList<Scene>{scene(QStringLiteral("a"), {{p, QStringLiteral("x")}}, true, gone)} << 0 << 0 << false
            << QStringLiteral("1 scene(s)");
    }
    void summary()
    {
        QFETCH(QList<Scene>, scenes);
        QFETCH(int, negatives);
        QFETCH(int, images);
        QFETCH(bool, pageMode);
        QFETCH(QString, text);
        const WorkflowInfo info = SceneFixture::info(1, negatives, images);
        // The count passed on is at least 1, even for a workflow without images. Whether pictures
        // are mentioned must therefore depend on needsImage() and not on this number.
        const int imageCount = std::max(1, SceneTools::imageCount(info));
        QCOMPARE(SceneSummary::text(scenes, SceneTools::slotsFor(info), SceneTools::needsImage(info), imageCount,
                                    pageMode),
                 text);
    }

    // Pins the whole layout for two slots: the name, a blank paragraph, then one table row per
    // slot with a blank row between them. The scene has no negative prompt, so its row shows a
    // gray "(none)" instead of being left out.
    void cardHtmlExact()
    {
        const QList<PromptSlot> slots = SceneTools::slotsFor(SceneFixture::info(1, 1));
        const Scene s = scene(QStringLiteral("Scene 001"), {{slots.at(0).key, QStringLiteral("a cat")}});
        const QString html = SceneCardText::viewHtml(s, slots, 0, kMuted, false);
        QCOMPARE(html, QStringLiteral("<p style='margin:0;'><b>Scene 001</b></p><p style='margin:0;'>&nbsp;</p>"
                                      "<table cellspacing='0' cellpadding='0' width='100%'>"
                                      "<tr><td width='190' valign='top'><span style='color:#123456;'>"
                                      "image prompt:</span></td><td valign='top'>a cat</td></tr>"
                                      "<tr><td colspan='2'>&nbsp;</td></tr>"
                                      "<tr><td width='190' valign='top'><span style='color:#123456;'>"
                                      "image negative prompt:</span></td><td valign='top'>"
                                      "<span style='color:gray;'>(none)</span></td></tr></table>"));
    }

    // For right-to-left text the two cells change places, value first and label second, and each
    // paragraph and cell carries its own direction and alignment. The order of the cells is part
    // of the markup, so a dir attribute alone would not pass.
    void cardRightToLeft()
    {
        const QList<PromptSlot> slots = SceneTools::slotsFor(SceneFixture::info(1, 0));
        const Scene s = scene(QStringLiteral("S"), {{slots.at(0).key, QStringLiteral("v")}});
        const QString html = SceneCardText::viewHtml(s, slots, 0, kMuted, true);
        QVERIFY(html.startsWith(QStringLiteral("<p style='margin:0;' dir='rtl' align='right'><b>S</b></p>")));
        QVERIFY(html.contains(QStringLiteral("<tr><td valign='top' dir='rtl' align='right'>v</td>"
                                             "<td width='190' valign='top' dir='rtl' align='right'>"
                                             "<span style='color:#123456;'>image prompt:</span></td></tr>")));
    }

    // A blank value shows a placeholder: orange "(empty)" for a positive prompt, which is a
    // problem, and gray "(none)" for a negative one, which is not.
    void cardValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<QString>("html");
        QTest::newRow("empty positive") << QString() << false
                                        << QStringLiteral("<span style='color:#e8a33d;'>(empty)</span>");
        QTest::newRow("blank negative") << QStringLiteral(" \n ") << true
                                        << QStringLiteral("<span style='color:gray;'>(none)</span>");
        QTest::newRow("markup shows as typed") << QStringLiteral("<img src=x> & <b>") << false
                                               << QStringLiteral("&lt;img src=x&gt; &amp; &lt;b&gt;");
        QTest::newRow("lines become spaces") << QStringLiteral("one\ntwo\nthree") << false
                                             << QStringLiteral("one two three");
        QTest::newRow("trimmed") << QStringLiteral("  x  ") << false << QStringLiteral("x");
        // Exactly 400 characters is the longest text shown whole; the ellipsis appears only when
        // something was cut off.
        QTest::newRow("400 kept whole") << QString(400, QLatin1Char('a')) << false << QString(400, QLatin1Char('a'));
        QTest::newRow("1000 cut to 400") << QString(1000, QLatin1Char('b')) << false
                                         << QString(400, QLatin1Char('b')) + QChar(0x2026);
        // Escaping comes after the cut: an entity is never cut in two.
        QTest::newRow("cut before escaping") << QString(399, QLatin1Char('c')) + QStringLiteral("&&") << false
                                             << QString(399, QLatin1Char('c')) + QStringLiteral("&amp;") + QChar(0x2026);
    }
    void cardValues()
    {
        QFETCH(QString, text);
        QFETCH(bool, negative);
        QFETCH(QString, html);
        QCOMPARE(SceneCardText::valueHtml(text, negative), html);
    }

    void cardNameAndWarning_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<bool>("warning");
        QTest::newRow("complete") << QStringLiteral("Scene 1") << QStringLiteral("x") << QStringLiteral("Scene 1")
                                  << false;
        QTest::newRow("empty prompt warns") << QStringLiteral("Scene 1") << QString()
                                            << QStringLiteral("Scene 1 \u26a0") << true;
        // The name is expected back exactly as typed, which works only if it is escaped before it
        // goes into the markup.
        QTest::newRow("markup in the name") << QStringLiteral("<img src=x> & co") << QStringLiteral("x")
                                            << QStringLiteral("<img src=x> & co") << false;
    }
    void cardNameAndWarning()
    {
        QFETCH(QString, name);
        QFETCH(QString, prompt);
        QFETCH(QString, firstLine);
        QFETCH(bool, warning);
        const QList<PromptSlot> slots = SceneTools::slotsFor(SceneFixture::info(1, 0));
        const QString html = SceneCardText::viewHtml(scene(name, {{slots.at(0).key, prompt}}), slots, 0, kMuted, false);
        // The name has a paragraph to itself, so the first line holds the name and, if there is
        // one, the warning sign after it.
        QCOMPARE(shown(html).section(QLatin1Char('\n'), 0, 0), firstLine);
        QCOMPARE(html.contains(QStringLiteral("<span style='color:#e8a33d;'>&#9888;</span>")), warning);
    }

    // The slot is made by hand because the label needs markup and capitals in it. The key "k" ties
    // the prompt to the slot; only the label is lower-cased and escaped for display.
    void cardLabelsLowerCaseAndEscaped()
    {
        PromptSlot slot;
        slot.key = QStringLiteral("k");
        slot.label = QStringLiteral("Video <Prompt>");
        const QString html = SceneCardText::viewHtml(scene(QStringLiteral("s"), {{QStringLiteral("k"),
                                                                                   QStringLiteral("v")}}),
                                                     {slot}, 0, kMuted, false);
        QVERIFY(html.contains(QStringLiteral("<span style='color:#123456;'>video &lt;prompt&gt;:</span>")));
    }
};

QV_TEST_MAIN(TestSceneTexts)
#include "tst_SceneTexts.moc"
