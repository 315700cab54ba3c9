/*
 * Checks one profile entry: its status dot, its name and its close button. A status and a blink
 * phase go in through setStatus() and come out as the dot's glyph and two string properties,
 * "state" and "blink", from which the style sheet picks the colour. The first tests follow that
 * path from the properties to the colour and count how often the dot is restyled. The others show
 * the entry in a window, because cutting the name and clicking the cross depend on real sizes.
 * Every test builds its own entry, but an applied theme belongs to the application and outlasts
 * the test.
 */
#include "app/ProfileItemWidget.h"
#include "support/TestMain.h"
#include "widgets/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>

Q_DECLARE_METATYPE(ProfileStatus)
Q_DECLARE_METATYPE(ThemeMode)

namespace {
QString s(const char *text)
{
    // Decoding as UTF-8 matters for the glyphs compared below, which are not ASCII.
    return QString::fromUtf8(text);
}

// The colour the application style sheet gives the dot now, as 8-bit RGB.
QRgb dotColour(ProfileItemWidget &item)
{
    QLabel *dot = item.dotLabel();
    // Style sheet rules take effect when a widget is polished, which normally happens when it is
    // first shown. The colour test never shows the entry, so without this call the palette could
    // still hold the default colour.
    dot->ensurePolished();
    return dot->palette().color(dot->foregroundRole()).rgba();
}

// What a tool tip shows: rich text read as such, anything else as typed.
QString shownToolTip(const QString &tip)
{
    // Follows the rule Qt uses for tool tips. A raw tip with bold tags would count as rich text
    // and lose them in toPlainText(), so the comparison with the typed name would fail.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}
} // namespace

class TestProfileItemWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dotForEachStatus_data()
    {
        // A plain int, so that rows can also hold numbers outside the enum, such as 9 and -1.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("phase");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("blink");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("idle") << 0 << false << s("idle") << s("on") << s("●");
        QTest::newRow("running, phase on") << 1 << true << s("running") << s("on") << s("●");
        // The phase reaches "blink" only for status 1 and 4. All other rows expect "on" although
        // their phase is false.
        QTest::newRow("running, phase off") << 1 << false << s("running") << s("off") << s("●");
        QTest::newRow("paused ignores the phase") << 2 << false << s("paused") << s("on") << s("●");
        QTest::newRow("error ignores the phase") << 3 << false << s("error") << s("on") << s("●");
        QTest::newRow("error while active, phase on") << 4 << true << s("error") << s("on") << s("●");
        QTest::newRow("error while active, phase off") << 4 << false << s("error") << s("off") << s("●");
        QTest::newRow("done") << 5 << false << s("done") << s("on") << s("✓");
        QTest::newRow("a value out of range is idle") << 9 << false << s("idle") << s("on") << s("●");
        QTest::newRow("a negative value is idle") << -1 << false << s("idle") << s("on") << s("●");
    }
    void dotForEachStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, phase);
        QFETCH(QString, state);
        QFETCH(QString, blink);
        QFETCH(QString, glyph);
        ProfileItemWidget item(s("id-1"), s("Cats"), nullptr);
        // A new entry has neither property: its first status always styles it.
        QVERIFY(!item.dotLabel()->property("state").isValid());
        QVERIFY(!item.dotLabel()->property("blink").isValid());
        // Start from another look so that the step below has to change something.
        item.setStatus(status == 5 ? ProfileStatus::Idle : ProfileStatus::Done, true);
        // The cast passes 9 and -1 on unchanged, so it is the widget that has to turn them into
        // idle.
        item.setStatus(static_cast<ProfileStatus>(status), phase);
        QCOMPARE(item.dotLabel()->property("state").toString(), state);
        QCOMPARE(item.dotLabel()->property("blink").toString(), blink);
        QCOMPARE(item.dotLabel()->text(), glyph);
        QCOMPARE(item.dotLabel()->objectName(), s("dot"));
    }

    // The dot's colour comes from the style sheet's rules for "state" and "blink".
    void dotColoursFollowTheLook_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("dark") << ThemeMode::Dark;
        QTest::newRow("light") << ThemeMode::Light;
    }
    void dotColoursFollowTheLook()
    {
        QFETCH(ThemeMode, mode);
        Theme::apply(mode);
        const ThemeTokens t = Theme::tokens(mode);
        ProfileItemWidget item(s("id-1"), s("Cats"), nullptr);
        // All colours are read from one entry in a row, so each step also shows that the colour of
        // the step before does not linger.
        const auto colourOf = [&item](ProfileStatus status, bool phase) {
            item.setStatus(status, phase);
            return dotColour(item);
        };
        QCOMPARE(colourOf(ProfileStatus::Idle, true), t.muted.rgba());
        QCOMPARE(colourOf(ProfileStatus::Running, true), t.ok.rgba());
        // In the off phase the dot turns muted instead of vanishing, so a running profile
        // alternates between ok and muted. ErrorActive does the same between bad and muted.
        QCOMPARE(colourOf(ProfileStatus::Running, false), t.muted.rgba());
        QCOMPARE(colourOf(ProfileStatus::Paused, false), t.ok.rgba());
        QCOMPARE(colourOf(ProfileStatus::Error, false), t.bad.rgba());
        QCOMPARE(colourOf(ProfileStatus::ErrorActive, true), t.bad.rgba());
        QCOMPARE(colourOf(ProfileStatus::ErrorActive, false), t.muted.rgba());
        // Done has the same colour as Paused; the glyph sets them apart.
        QCOMPARE(colourOf(ProfileStatus::Done, false), t.ok.rgba());
        QVERIFY(item.dotLabel()->font().bold());
    }

    // Steady dots are not restyled at every tick; blinking ones at every change of the phase.
    void restylesOnlyOnChange()
    {
        ProfileItemWidget item(s("id-1"), s("Cats"), nullptr);
        item.setStatus(ProfileStatus::Paused, true);
        // The first status of a new entry counts as one restyle.
        QCOMPARE(item.restyleCount(), 1);
        for (bool phase : {false, true, false})
            item.setStatus(ProfileStatus::Paused, phase);
        // Paused gives "on" for either phase, so the three further calls change no property and
        // the count stays at 1.
        QCOMPARE(item.restyleCount(), 1);
        for (bool phase : {true, false, true, false})
            item.setStatus(ProfileStatus::Running, phase);
        // The first call changes "state" from paused to running and the next three each flip
        // "blink": 1 + 4 = 5.
        QCOMPARE(item.restyleCount(), 5);
        // Error and ErrorActive share "error": only the blink tells them apart.
        item.setStatus(ProfileStatus::Error, true);
        item.setStatus(ProfileStatus::ErrorActive, true);
        // Going from running and off to error and on is the sixth restyle. ErrorActive in phase on
        // gives the same two values, so it adds none.
        QCOMPARE(item.restyleCount(), 6);
    }

    void nameIsShownAsTyped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << s("Harbor run");
        QTest::newRow("markup") << s("<b>bold</b> <img src=x>");
        // Contains no tag, so a tool tip that merely escaped the ampersand would not be taken as
        // rich text and would show the escape itself.
        QTest::newRow("entities") << s("Tom &amp; Jerry");
        QTest::newRow("line break tag") << s("a<br>b");
    }
    void nameIsShownAsTyped()
    {
        QFETCH(QString, name);
        ProfileItemWidget item(s("id-1"), name, nullptr);
        // Wide enough for these names, so the label's text can be compared whole instead of cut.
        item.resize(600, 42);
        item.show();
        QVERIFY(QTest::qWaitForWindowExposed(&item));
        QCOMPARE(item.nameLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(item.nameLabel()->text(), name);
        QCOMPARE(item.name(), name);
        QCOMPARE(shownToolTip(item.nameLabel()->toolTip()), name);
        // A rename has to refresh the tool tip as well as name(), again without the markup being
        // interpreted.
        item.setName(s("Renamed ") + name);
        QCOMPARE(item.name(), s("Renamed ") + name);
        QCOMPARE(shownToolTip(item.nameLabel()->toolTip()), s("Renamed ") + name);
    }

    // A name wider than the sidebar is cut with an ellipsis; the tool tip and name() keep it whole.
    void aLongNameIsCutAtTheEdge()
    {
        const QString name = s("A very long profile name that does not fit into the sidebar at all");
        ProfileItemWidget item(s("id-1"), name, nullptr);
        item.resize(212, 42);
        item.show();
        QVERIFY(QTest::qWaitForWindowExposed(&item));
        const QString shown = item.nameLabel()->text();
        QVERIFY(shown.endsWith(QChar(0x2026)));
        // Without the ellipsis, what remains must be the beginning of the name: it is cut at the
        // end, not in the middle.
        QVERIFY(name.startsWith(shown.chopped(1)));
        // Measured with the label's own font, since the style sheet may give it another one than
        // the application's.
        QVERIFY(item.nameLabel()->fontMetrics().horizontalAdvance(shown) <= item.nameLabel()->width());
        // A long name must give way to the cross instead of pushing it out of the entry.
        QVERIFY(item.closeButton()->geometry().right() <= item.width());
        QCOMPARE(item.name(), name);
        QCOMPARE(shownToolTip(item.nameLabel()->toolTip()), name);
        // Wide again: the whole name.
        item.resize(800, 42);
        // Retries while events are handled, because the label may get its new width only in a
        // later layout pass.
        QTRY_COMPARE(item.nameLabel()->text(), name);
    }

    void theCrossAsksToCloseThisProfile()
    {
        ProfileItemWidget item(s("id-42"), s("Cats"), nullptr);
        QCOMPARE(item.objectName(), s("profileItem"));
        QPushButton *cross = item.closeButton();
        QCOMPARE(cross->objectName(), s("closeX"));
        QCOMPARE(cross->text(), s("✕"));
        QCOMPARE(cross->toolTip(), s("Close profile"));
        // The spy has to exist before the click, as it records only signals sent after its
        // creation.
        QSignalSpy spy(&item, &ProfileItemWidget::closeRequested);
        item.resize(220, 42);
        item.show();
        QVERIFY(QTest::qWaitForWindowExposed(&item));
        QTest::mouseClick(cross, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        // The signal carries the id given to the constructor, not the name, which is free text.
        QCOMPARE(spy.at(0).at(0).toString(), s("id-42"));
    }
};

QV_TEST_MAIN(TestProfileItemWidget)
#include "tst_ProfileItemWidget.moc"
