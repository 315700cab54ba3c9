/*
 * Pins down a text order in which runs of digits compare by their number, so "img9" comes before
 * "img10". Table rows fix the sign of the three-way compare in both directions, one test sorts a
 * list under the "C" locale, and the last one tries `less` on all pairs and triples of a mixed
 * list. Together they cover what a sort needs from its comparison: a definite answer for
 * near-equal texts and no contradictions.
 */
#include "common/NaturalOrder.h"
#include "support/TestMain.h"

#include <QProcess>
#include <algorithm>
#include <clocale>

class TestNaturalOrder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void order_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("9 before 10") << "9" << "10" << -1;
        QTest::newRow("img2 before img10") << "img2" << "img10" << -1;
        QTest::newRow("case ignored") << "Apple" << "banana" << -1;
        QTest::newRow("equal") << "Scene 3" << "Scene 3" << 0;
        // Texts that differ only in case are not equal: the capital goes first, which gives them a
        // fixed order in a sorted list.
        QTest::newRow("case tie is stable") << "a" << "A" << 1;
        QTest::newRow("leading zeros tie") << "img02" << "img2" << 1;
        QTest::newRow("prefix shorter first") << "Scene" << "Scene 1" << -1;
        QTest::newRow("numbers before letters") << "1" << "a" << -1;
        // Both numbers exceed the signed 64-bit limit of 9223372036854775807, and a double cannot
        // tell them apart either; only the last digit decides.
        QTest::newRow("long numbers") << "x12345678901234567890" << "x12345678901234567891" << -1;
        // These are the Arabic-Indic digits for 2 and 10. By code unit alone 0x0662 would come
        // after 0x0661, so the row passes only if they are read as numbers.
        QTest::newRow("unicode digits") << QString::fromUtf8("\u0662") << QString::fromUtf8("\u0661\u0660") << -1;
    }
    void order()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int r = NaturalOrder::compare(a, b);
        // Only the sign of the result is fixed, not its size: -7 becomes 0 - 1 = -1.
        QCOMPARE((r > 0) - (r < 0), sign);
        const int back = NaturalOrder::compare(b, a);
        QCOMPARE((back > 0) - (back < 0), -sign);
    }

    void sameInCLocale()
    {
        // The returned pointer refers to storage that a later setlocale() may overwrite, so the
        // name is copied before the locale is changed.
        const char *old = std::setlocale(LC_ALL, nullptr);
        const QByteArray saved = old ? QByteArray(old) : QByteArray("C");
        std::setlocale(LC_ALL, "C");
        QStringList list{QStringLiteral("img10"), QStringLiteral("img9"), QStringLiteral("Img1")};
        NaturalOrder::sort(list);
        // The locale belongs to the whole process and QCOMPARE leaves the function on failure, so
        // it is restored before the comparison.
        std::setlocale(LC_ALL, saved.constData());
        QCOMPARE(list, (QStringList{QStringLiteral("Img1"), QStringLiteral("img9"), QStringLiteral("img10")}));
    }

    void strictWeakOrderOnMixedTexts()
    {
        // std::sort has undefined behaviour if its comparison contradicts itself. The 12 items
        // give 1728 triples, checked for irreflexivity, asymmetry and transitivity.
        const QStringList items{QStringLiteral("3"), QStringLiteral("12:5"), QStringLiteral("a"), QStringLiteral("A"),
                                QStringLiteral("a1"), QStringLiteral("a01"), QStringLiteral("a10"), QStringLiteral(""),
                                QStringLiteral("10"), QStringLiteral("b2c"), QStringLiteral("b02c"), QStringLiteral("_")};
        for (const QString &x : items) {
            QVERIFY(!NaturalOrder::less(x, x));
            for (const QString &y : items) {
                if (NaturalOrder::less(x, y))
                    QVERIFY(!NaturalOrder::less(y, x));
                for (const QString &z : items)
                    if (NaturalOrder::less(x, y) && NaturalOrder::less(y, z))
                        QVERIFY2(NaturalOrder::less(x, z), qPrintable(x + QLatin1Char(' ') + y + QLatin1Char(' ') + z));
            }
        }
    }
};

QV_TEST_GUILESS_MAIN(TestNaturalOrder)
#include "tst_NaturalOrder.moc"
