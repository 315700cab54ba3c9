/*
 * Checks the translation data itself, without installing a language. The key list is pinned first,
 * then each language record is compared with an expected list, and then the rows of each table are
 * checked against the keys; the last slot only logs how full the tables are. The data-driven slots
 * pass an index into Translations::languages(), so the order of that list is part of what is
 * tested.
 */
#include "i18n/ReversePattern.h"
#include "i18n/TranslationKeys.h"
#include "i18n/Translations.h"
#include "support/TestMain.h"

#include <QSet>

#include <algorithm>

namespace {
// Sorted, so that a translation may reorder its values: "%2: %1" has the same placeholders as "%1
// in %2".
QStringList sortedPlaceholders(const QString &text)
{
    QStringList found = ReversePattern::placeholders(text);
    found.sort();
    return found;
}

// Makes a text fit one line of a failure message. The cut at 70 characters comes after the line
// breaks are replaced, so each break counts as two.
QString shortText(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + (shown.size() > 70 ? shown.left(70) + QLatin1String("...") : shown) + QLatin1Char('"');
}
} // namespace

// Checks every language table against the key list. Rows still missing are only counted; a row that
// is there must be right.
class TestTranslationTables : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keyList()
    {
        const QStringList &keys = TranslationKeys::all();
        // The exact size is pinned: adding or removing a key means changing this number, and the
        // one below if the key holds a percent sign.
        QCOMPARE(keys.size(), 451);
        // Comparing neighbours with a strict "less than" proves both the order and that no key
        // occurs twice, since equal keys would end up side by side.
        for (qsizetype i = 1; i < keys.size(); ++i)
            QVERIFY2(keys.at(i - 1) < keys.at(i),
                     qPrintable(shortText(keys.at(i)) + QLatin1String(" out of order or twice")));
        // Counts keys, not placeholders: a text with %1 and %2 adds one.
        const auto withPercent = std::count_if(keys.cbegin(), keys.cend(), [](const QString &key) {
            return key.contains(QLatin1Char('%'));
        });
        QCOMPARE(withPercent, 96);
        // Spaces at the ends and line breaks belong to the texts.
        QVERIFY(TranslationKeys::contains(QStringLiteral("  Negative: ")));
        QVERIFY(TranslationKeys::contains(QStringLiteral(" / %1 selected")));
        QVERIFY(TranslationKeys::contains(
            QStringLiteral("%1 prompts found for \"%2\".\n\nFirst:  %3\nLast:  %4\n\nMake %1 scenes from them?")));
        QVERIFY(TranslationKeys::contains(QStringLiteral("●  WAITING FOR %1")));
        // The lookup is exact. The key with its spaces was found above, and its trimmed form must
        // not be.
        QVERIFY(!TranslationKeys::contains(QStringLiteral("Negative:")));
    }

    void languageList_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("nativeName");
        QTest::addColumn<bool>("rtl");
        // Table order is the order of the settings dialog's list.
        const char *const rows[][2] = {{"en", "English"},    {"ar", "العربية"},          {"de", "Deutsch"},
                                       {"es", "Español"},    {"fr", "Français"},         {"tr", "Türkçe"},
                                       {"pt", "Português"},  {"ru", "Русский"},          {"it", "Italiano"},
                                       {"zh", "中文（简体）"}, {"ja", "日本語"},           {"ko", "한국어"},
                                       {"hi", "हिन्दी"},      {"id", "Bahasa Indonesia"}, {"nl", "Nederlands"},
                                       {"pl", "Polski"}};
        // The index follows the rows, from 0 for "en" to 15 for "pl", so a language inserted in
        // the middle must take the same place here and in languages().
        int index = 0;
        for (const auto &row : rows) {
            QTest::newRow(row[0]) << index++ << QString::fromLatin1(row[0]) << QString::fromUtf8(row[1])
                                  << (qstrcmp(row[0], "ar") == 0);
        }
    }
    void languageList()
    {
        QFETCH(int, index);
        QFETCH(QString, code);
        QFETCH(QString, nativeName);
        QFETCH(bool, rtl);
        const QList<Translations::Language> &list = Translations::languages();
        // Checked before list.at(index) below, which needs an index within the list.
        QCOMPARE(list.size(), Translations::kLanguageCount);
        // Each call must give the same list object, not a new copy, so references into it stay
        // usable.
        QCOMPARE(&Translations::languages(), &list);
        const Translations::Language &language = list.at(index);
        QCOMPARE(QString::fromLatin1(language.code), code);
        QCOMPARE(QString::fromUtf8(language.nativeName), nativeName);
        QCOMPARE(language.rtl, rtl);
        // English must be without a table, and each other language must have one, even if it holds
        // no rows.
        QCOMPARE(language.pairs == nullptr, code == QLatin1String("en"));
        if (!language.pairs) {
            QCOMPARE(language.count, 0);
            return;
        }
        // The count was filled in at start-up and covers every row up to the closing null row.
        QVERIFY(language.count >= 0);
        for (qint32 i = 0; i < language.count; ++i)
            QVERIFY2(language.pairs[i].english, qPrintable(QStringLiteral("row %1 is null").arg(i)));
        // Reading the row at index count is valid because the closing null row stands there; both
        // of its pointers must be null.
        QVERIFY(!language.pairs[language.count].english && !language.pairs[language.count].translated);
    }

    void table_data()
    {
        QTest::addColumn<int>("index");
        const QList<Translations::Language> &list = Translations::languages();
        for (qsizetype i = 0; i < list.size(); ++i) {
            // English gets no data row, as it has no table to check.
            if (list.at(i).pairs)
                QTest::newRow(list.at(i).code) << int(i);
        }
    }
    void table()
    {
        QFETCH(int, index);
        const Translations::Language &language = Translations::languages().at(index);
        // Faults are gathered and reported together at the end, so one run shows every bad row of
        // a language.
        QStringList wrong;
        QSet<QString> seen;
        for (qint32 i = 0; i < language.count; ++i) {
            const Translations::Pair &row = language.pairs[i];
            const QString english = QString::fromUtf8(row.english);
            // A null translation is read as an empty text and is then reported as an empty
            // translation.
            const QString translated = QString::fromUtf8(row.translated ? row.translated : "");
            const QString where = QStringLiteral("row %1 %2: ").arg(i).arg(shortText(english));
            // fromUtf8() puts a replacement character in place of invalid bytes, so converting
            // back gives other bytes than the table holds.
            if (english.toUtf8() != QByteArray(row.english) || translated.toUtf8() != QByteArray(row.translated))
                wrong << where + QLatin1String("not valid UTF-8");
            if (!TranslationKeys::contains(english))
                wrong << where + QLatin1String("not one of the keys");
            if (seen.contains(english))
                wrong << where + QLatin1String("English text twice");
            seen.insert(english);
            if (translated.isEmpty()) {
                wrong << where + QLatin1String("empty translation");
                // With no translation, the placeholder and pattern checks would only repeat the
                // same fault.
                continue;
            }
            if (sortedPlaceholders(translated) != sortedPlaceholders(english)) {
                wrong << where + QLatin1String("placeholders differ: ")
                             + ReversePattern::placeholders(translated).join(QLatin1Char(' '));
            }
            if (english.contains(QLatin1Char('%'))) {
                // The pattern is built from the translation to the English text, the direction in
                // which a displayed message is mapped back.
                const ReversePattern back = ReversePattern::build(translated, english);
                if (!back.isValid())
                    wrong << where + QLatin1String("reverse pattern does not compile: ") + back.re.errorString();
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void coverage()
    {
        const qsizetype keys = TranslationKeys::all().size();
        for (const Translations::Language &language : Translations::languages()) {
            if (!language.pairs)
                continue;
            // 100.0 makes this a floating-point division: 410 rows of 451 keys give 90.9%.
            qInfo("coverage %s: %d of %d rows (%.1f%%)", language.code, int(language.count), int(keys),
                  100.0 * language.count / double(keys));
        }
    }
};

QV_TEST_GUILESS_MAIN(TestTranslationTables)
#include "tst_TranslationTables.moc"
