/*
 * Checks that a translated text, as shown, can be turned back into its English wording. build()
 * makes a regular expression from the translated template and keeps the English one; toEnglish()
 * matches the shown text against it and puts the captured values into the English template, or
 * returns a null string when there is no match. Since several patterns can match one text, a list
 * is sorted with sortLongestFirst() before the first match is taken. placeholders() lists the
 * numbered and %n marks in a template.
 */
#include "i18n/ReversePattern.h"
#include "support/TestMain.h"

class TestReversePattern : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void toEnglish_data()
    {
        QTest::addColumn<QString>("translated");
        QTest::addColumn<QString>("english");
        // Capture names in the order they first appear in the translated text: "v" plus the digit
        // or the n. A repeated placeholder is listed once.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected"); // null: the shown text is not recognised

        const QString stopped = QStringLiteral("%1 stopped answering during the run of \"%2\".");
        const QString stoppedJa = QStringLiteral("「%2」の実行中に %1 が応答しなくなりました。");
        QTest::newRow("placeholders in another order")
            << stoppedJa << stopped << QStringList{QStringLiteral("v2"), QStringLiteral("v1")}
            << QStringLiteral("「Harbor run」の実行中に Studio PC が応答しなくなりました。")
            << QStringLiteral("Studio PC stopped answering during the run of \"Harbor run\".");
        // The capture runs on past the first 」 because the text after it has to match as well,
        // giving a」b.
        QTest::newRow("value holding the closing bracket")
            << stoppedJa << stopped << QStringList{QStringLiteral("v2"), QStringLiteral("v1")}
            << QStringLiteral("「a」b」の実行中に PC が応答しなくなりました。")
            << QStringLiteral("PC stopped answering during the run of \"a」b\".");

        const QString started = QStringLiteral("Run started: %n scene(s).");
        const QString startedDe = QStringLiteral("Durchlauf gestartet: %n Szene(n).");
        QTest::newRow("count") << startedDe << started << QStringList{QStringLiteral("vn")}
                               << QStringLiteral("Durchlauf gestartet: 12 Szene(n).")
                               << QStringLiteral("Run started: 12 scene(s).");
        // Captures have to cross line breaks, which a dot does not match by default.
        QTest::newRow("capture over line breaks")
            << startedDe << started << QStringList{QStringLiteral("vn")}
            << QStringLiteral("Durchlauf gestartet: 1\n\n2 Szene(n).")
            << QStringLiteral("Run started: 1\n\n2 scene(s).");
        // A plain $ would also match before a final line break, so the pattern has to be tied to
        // the true end.
        QTest::newRow("text after the end") << startedDe << started << QStringList{QStringLiteral("vn")}
                                            << QStringLiteral("Durchlauf gestartet: 5 Szene(n).\n") << QString();
        QTest::newRow("text before the start") << startedDe << started << QStringList{QStringLiteral("vn")}
                                               << QStringLiteral("Neu: Durchlauf gestartet: 5 Szene(n).")
                                               << QString();
        // A placeholder needs at least one character; with nothing between the two spaces there is
        // no match.
        QTest::newRow("empty value") << startedDe << started << QStringList{QStringLiteral("vn")}
                                     << QStringLiteral("Durchlauf gestartet:  Szene(n).") << QString();

        const QString failed = QStringLiteral("ComfyUI did not accept the scene: %1");
        // The line break belongs to the value here, as the template ends with %1, so it is carried
        // over.
        QTest::newRow("value ending in a line break")
            << QStringLiteral("ComfyUI hat die Szene nicht angenommen: %1") << failed
            << QStringList{QStringLiteral("v1")}
            << QStringLiteral("ComfyUI hat die Szene nicht angenommen: bad node\n")
            << QStringLiteral("ComfyUI did not accept the scene: bad node\n");

        // A text may keep its English wording; the repeated "%1" must hold the same value both times.
        const QString found =
            QStringLiteral("%1 prompts found for \"%2\".\n\nFirst:  %3\nLast:  %4\n\nMake %1 scenes from them?");
        const QStringList foundNames{QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v3"),
                                     QStringLiteral("v4")};
        QTest::newRow("repeated placeholder, same value")
            << found << found << foundNames
            << QStringLiteral("12 prompts found for \"a.txt\".\n\nFirst:  x\ny\nLast:  z\n\nMake 12 scenes from them?")
            << QStringLiteral("12 prompts found for \"a.txt\".\n\nFirst:  x\ny\nLast:  z\n\nMake 12 scenes from them?");
        // The first %1 captured 12, so the later one cannot match 13 and the text is not
        // recognised.
        QTest::newRow("repeated placeholder, other value")
            << found << found << foundNames
            << QStringLiteral("12 prompts found for \"a.txt\".\n\nFirst:  x\nLast:  z\n\nMake 13 scenes from them?")
            << QString();

        const QString percent = QStringLiteral("All scenes · %1% finished");
        QTest::newRow("percent sign as text")
            << QStringLiteral("Alle Szenen · %1 % fertig") << percent << QStringList{QStringLiteral("v1")}
            << QStringLiteral("Alle Szenen · 40 % fertig") << QStringLiteral("All scenes · 40% finished");
        // The template's brackets, stars and braces stand for themselves. %2 has no counterpart in
        // the translation and stays in the English result.
        QTest::newRow("pattern characters as text")
            << QStringLiteral("(%1) [a-z]*.+? \\d $^|{2}") << QStringLiteral("%1 of %2")
            << QStringList{QStringLiteral("v1")}
            << QStringLiteral("(x) [a-z]*.+? \\d $^|{2}") << QStringLiteral("x of %2");
        // Read as a pattern, [a-z]* would match abc; as literal text it does not.
        QTest::newRow("pattern characters do not act")
            << QStringLiteral("(%1) [a-z]*") << QStringLiteral("%1 of") << QStringList{QStringLiteral("v1")}
            << QStringLiteral("(x) abc") << QString();
        // Values go in without being scanned again: replacing %1 and then %2 one after the other
        // would give "%n of %n".
        QTest::newRow("value holding a placeholder stays as it is")
            << QStringLiteral("%1 / %2") << QStringLiteral("%1 of %2")
            << QStringList{QStringLiteral("v1"), QStringLiteral("v2")} << QStringLiteral("%2 / %n")
            << QStringLiteral("%2 of %n");
        // The first group takes as little as it can, "a", and the last takes the rest; a greedy
        // first group would give "a b, then c".
        QTest::newRow("lazy first group")
            << QStringLiteral("%1 %2") << QStringLiteral("%1, then %2")
            << QStringList{QStringLiteral("v1"), QStringLiteral("v2")} << QStringLiteral("a b c")
            << QStringLiteral("a, then b c");
    }
    void toEnglish()
    {
        QFETCH(QString, translated);
        QFETCH(QString, english);
        QFETCH(QStringList, names);
        QFETCH(QString, shown);
        QFETCH(QString, expected);

        const ReversePattern back = ReversePattern::build(translated, english);
        QVERIFY2(back.isValid(), qPrintable(back.re.errorString()));
        QCOMPARE(back.english, english);
        QCOMPARE(back.names, names);
        const QString result = back.toEnglish(shown);
        // A null string compares equal to an empty one, so the null state is compared separately.
        QCOMPARE(result.isNull(), expected.isNull());
        QCOMPARE(result, expected);
    }

    void brokenTextGivesNoPattern()
    {
        // A lone surrogate cannot be compiled into a pattern.
        const QString broken = QStringLiteral("Szene %1 ") + QChar(0xD800);
        // build() reports the failure through isValid(), and toEnglish() on such a pattern gives
        // null even for a text that fits the template.
        const ReversePattern back = ReversePattern::build(broken, QStringLiteral("Scene %1"));
        QVERIFY(!back.isValid());
        QVERIFY(back.toEnglish(QStringLiteral("Szene 1 ") + QChar(0xD800)).isNull());
    }

    void longestFirst()
    {
        QList<ReversePattern> patterns{
            ReversePattern::build(QStringLiteral("Szene %1"), QStringLiteral("Scene %1")),
            ReversePattern::build(QStringLiteral("Szene %1 von %2"), QStringLiteral("Scene %1 of %2")),
            ReversePattern::build(QStringLiteral("%1 von %2"), QStringLiteral("%1 of %2")),
        };
        // The longest starts in the middle, so sorting has to move it. Without that, "Szene %1"
        // would match first and give "Scene 3 von 9".
        ReversePattern::sortLongestFirst(patterns);
        QCOMPARE(patterns.at(0).english, QStringLiteral("Scene %1 of %2"));
        // Both of the others match this text too; the first in order decides.
        const QString shown = QStringLiteral("Szene 3 von 9");
        QString english;
        for (const ReversePattern &back : std::as_const(patterns)) {
            english = back.toEnglish(shown);
            if (!english.isNull())
                break;
        }
        QCOMPARE(english, QStringLiteral("Scene 3 of 9"));
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << QStringLiteral("Image") << QStringList();
        // Unlike the capture names, this list keeps duplicates.
        QTest::newRow("in order, repeats kept")
            << QStringLiteral("%2 and %1, %2 again")
            << QStringList{QStringLiteral("%2"), QStringLiteral("%1"), QStringLiteral("%2")};
        QTest::newRow("count") << QStringLiteral("%n scene(s)") << QStringList{QStringLiteral("%n")};
        // A mark is % followed by a digit from 1 to 9 or a small n; %0, %N, %% and %x are plain
        // text.
        QTest::newRow("plain percent signs")
            << QStringLiteral("%1% done, 100 %, %0, %N, %%, %x") << QStringList{QStringLiteral("%1")};
        QTest::newRow("two digits are one placeholder and a digit")
            << QStringLiteral("%10") << QStringList{QStringLiteral("%1")};
        QTest::newRow("nine") << QStringLiteral("%9%n") << QStringList{QStringLiteral("%9"), QStringLiteral("%n")};
    }
    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(ReversePattern::placeholders(text), expected);
    }
};

QV_TEST_GUILESS_MAIN(TestReversePattern)
#include "tst_ReversePattern.moc"
