#include "i18n/ReversePattern.h"
#include "i18n/Translations.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QMultiHash>
#include <QTest>
#include <QTranslator>

// A language is installed once per process: tests/i18n/CMakeLists.txt runs every case of this test
// in a process of its own ("tst_Translations german", "tst_Translations roundTrip:de").
class TestTranslations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        if (m_caseRan)
            QSKIP("needs a process of its own: run the test with the function name (and data tag)");
        m_caseRan = true;
    }

    void english()
    {
        // Start from the other direction, so that install visibly sets it.
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        Translations::install(QStringLiteral("en"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(translators(), 0);
        QCOMPARE(QCoreApplication::translate("ProfilePage", "Image"), QStringLiteral("Image"));
        QCOMPARE(QCoreApplication::translate("ProfilePage", "Run started: %n scene(s).", nullptr, 5),
                 QStringLiteral("Run started: 5 scene(s)."));
        // Texts that other languages have rows for come back unchanged.
        QCOMPARE(Translations::toEnglish(QStringLiteral("Bild")), QStringLiteral("Bild"));
        QCOMPARE(Translations::toEnglish(QStringLiteral("Durchlauf gestartet: 5 Szene(n).")),
                 QStringLiteral("Durchlauf gestartet: 5 Szene(n)."));
        QCOMPARE(Translations::toEnglish(QString()), QString());
    }

    void unknownCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown") << QStringLiteral("xx");
        QTest::newRow("empty") << QString();
        QTest::newRow("upperCase") << QStringLiteral("EN");
        QTest::newRow("upperCaseGerman") << QStringLiteral("DE");
        QTest::newRow("threeLetters") << QStringLiteral("deu");
        QTest::newRow("trailingSpace") << QStringLiteral("de ");
    }
    void unknownCode()
    {
        QFETCH(QString, code);
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        Translations::install(code);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(translators(), 0);
        QCOMPARE(QCoreApplication::translate("MainWindow", "Image"), QStringLiteral("Image"));
        QCOMPARE(Translations::toEnglish(QStringLiteral("Bild")), QStringLiteral("Bild"));
    }

    void arabic()
    {
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        Translations::install(QStringLiteral("ar"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        QVERIFY(QGuiApplication::isRightToLeft());
        QCOMPARE(translators(), 1);
        QCOMPARE(QCoreApplication::translate("MainWindow", "Settings"), QStringLiteral("الإعدادات"));
        QCOMPARE(Translations::toEnglish(QStringLiteral("الإعدادات")), QStringLiteral("Settings"));
        // A text without a row shows in English and maps back unchanged.
        const char *withoutRow = "Looking for ComfyUI on this PC...";
        QCOMPARE(QCoreApplication::translate("SettingsDialog", withoutRow), QString::fromUtf8(withoutRow));
        QCOMPARE(Translations::toEnglish(QString::fromUtf8(withoutRow)), QString::fromUtf8(withoutRow));
    }

    void german()
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        Translations::install(QStringLiteral("de"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(translators(), 1);

        // The count is filled in after translation, and comes back in the English text.
        const QString started = QCoreApplication::translate("ProfilePage", "Run started: %n scene(s).", nullptr, 5);
        QCOMPARE(started, QStringLiteral("Durchlauf gestartet: 5 Szene(n)."));
        QCOMPARE(Translations::toEnglish(started), QStringLiteral("Run started: 5 scene(s)."));
        QCOMPARE(Translations::toEnglish(QStringLiteral("Durchlauf gestartet: 1\n2 Szene(n).")),
                 QStringLiteral("Run started: 1\n2 scene(s)."));

        // One English text, one translation: context, disambiguation and count play no part.
        QCOMPARE(tr("Image"), QStringLiteral("Bild"));
        QCOMPARE(QCoreApplication::translate("MainWindow", "Image"), QStringLiteral("Bild"));
        QCOMPARE(QCoreApplication::translate("ScenePanel", "Image", "picture slot"), QStringLiteral("Bild"));
        QCOMPARE(QCoreApplication::translate("ScenePanel", "Image", nullptr, 3), QStringLiteral("Bild"));
        QCOMPARE(QCoreApplication::translate("ScenePanel", "image"), QStringLiteral("Bild"));
        QCOMPARE(QCoreApplication::translate("ScenePanel", "OK"), QStringLiteral("OK"));

        // Exact reverse match, on which the keyword test for a full disk relies.
        const QString english = Translations::toEnglish(
            QStringLiteral("Pausiert: Der Datenträger ist voll. Gib etwas Platz frei und klicke dann auf Fortsetzen."));
        QCOMPARE(english, QStringLiteral("Paused: the disk is full. Free some space, then press Continue."));
        QVERIFY(english.contains(QLatin1String("disk is full")));
        const QString image = Translations::toEnglish(QStringLiteral("Bild"));
        QVERIFY2(image == QLatin1String("Image") || image == QLatin1String("image"), qPrintable(image));
        // German writes both "Video" and "video" as "Video".
        const QString video = Translations::toEnglish(QStringLiteral("Video"));
        QVERIFY2(video == QLatin1String("Video") || video == QLatin1String("video"), qPrintable(video));

        // Texts without a row, and texts from outside, stay as they are.
        QCOMPARE(QCoreApplication::translate("MainWindow", "Later"), QStringLiteral("Later"));
        QCOMPARE(Translations::toEnglish(QStringLiteral("CUDA out of memory")), QStringLiteral("CUDA out of memory"));
        QCOMPARE(Translations::toEnglish(QStringLiteral("bild")), QStringLiteral("bild"));
        QCOMPARE(Translations::toEnglish(QStringLiteral("Durchlauf gestartet: 5 Szene(n).\n")),
                 QStringLiteral("Durchlauf gestartet: 5 Szene(n).\n"));
        QCOMPARE(Translations::toEnglish(QString()), QString());
        QCOMPARE(Translations::toEnglish(QStringLiteral("")), QStringLiteral(""));
    }

    void japanese()
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        Translations::install(QStringLiteral("ja"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        const char *source = "%1 stopped answering during the run of \"%2\".";

        const QString shown = QCoreApplication::translate("RunGroup", source)
                                  .arg(QStringLiteral("Studio PC"), QStringLiteral("Harbor run"));
        QCOMPARE(shown, QStringLiteral("「Harbor run」の実行中に Studio PC が応答しなくなりました。"));
        QCOMPARE(Translations::toEnglish(shown),
                 QStringLiteral("Studio PC stopped answering during the run of \"Harbor run\"."));

        // Values over several lines, or holding placeholder-like text, come back as they were.
        const QString odd = QCoreApplication::translate("RunGroup", source)
                                .arg(QStringLiteral("PC %2\nzwei"), QStringLiteral("「a」\nb"));
        QCOMPARE(Translations::toEnglish(odd),
                 QStringLiteral("PC %2\nzwei stopped answering during the run of \"「a」\nb\"."));

        // A translated message filled into another stays in the displayed language.
        QCOMPARE(Translations::toEnglish(QStringLiteral("Bild")), QStringLiteral("Bild"));
        QCOMPARE(Translations::toEnglish(QStringLiteral("「x」の実行中に が応答しなくなりました。")),
                 QStringLiteral("「x」の実行中に が応答しなくなりました。"));
    }

    void installOnce()
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        Translations::install(QStringLiteral("de"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("chosen once")));
        Translations::install(QStringLiteral("ar"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("chosen once")));
        Translations::install(QStringLiteral("en"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(translators(), 1);
        QCOMPARE(QCoreApplication::translate("MainWindow", "Image"), QStringLiteral("Bild"));
        QCOMPARE(Translations::toEnglish(QStringLiteral("Bild")).toLower(), QStringLiteral("image"));
    }

    // Every row of a language: the installed translator gives its text, and the text, filled with
    // sample values, maps back to the English text with the same values.
    void roundTrip_data()
    {
        QTest::addColumn<int>("index");
        const QList<Translations::Language> &list = Translations::languages();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i).pairs)
                QTest::newRow(list.at(i).code) << int(i);
        }
    }
    void roundTrip()
    {
        QFETCH(int, index);
        const Translations::Language &language = Translations::languages().at(index);
        QGuiApplication::setLayoutDirection(language.rtl ? Qt::LeftToRight : Qt::RightToLeft);
        Translations::install(QString::fromLatin1(language.code));
        QCOMPARE(QGuiApplication::layoutDirection(), language.rtl ? Qt::RightToLeft : Qt::LeftToRight);

        // Rows that share a translation may map back to any of their English texts.
        QMultiHash<QString, QString> englishOf;
        for (qint32 i = 0; i < language.count; ++i) {
            const Translations::Pair &row = language.pairs[i];
            englishOf.insert(fill(QString::fromUtf8(row.translated)), fill(QString::fromUtf8(row.english)));
        }

        QStringList wrong;
        for (qint32 i = 0; i < language.count; ++i) {
            const Translations::Pair &row = language.pairs[i];
            const QString english = QString::fromUtf8(row.english);
            const int n = english.contains(QLatin1String("%n")) ? 7 : -1;
            const QString shown = fillDigits(QCoreApplication::translate("AnyClass", row.english, nullptr, n));
            if (shown != fill(QString::fromUtf8(row.translated)))
                wrong << QStringLiteral("row %1: translated as \"%2\"").arg(i).arg(shown);
            const QString back = Translations::toEnglish(shown);
            if (!englishOf.values(shown).contains(back))
                wrong << QStringLiteral("row %1: \"%2\" maps back to \"%3\"").arg(i).arg(shown, back);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // Three texts of the main window come out in the installed language and map back to English.
    void shellTexts_data()
    {
        QTest::addColumn<int>("index");
        const QList<Translations::Language> &list = Translations::languages();
        for (qsizetype i = 1; i < list.size(); ++i)
            QTest::newRow(list.at(i).code) << int(i);
    }
    void shellTexts()
    {
        QFETCH(int, index);
        const Translations::Language &language = Translations::languages().at(index);
        Translations::install(QString::fromLatin1(language.code));
        const char *const texts[] = {"+ Add profile", "Import profile...", "Connect to ComfyUI"};
        for (const char *text : texts) {
            const QString english = QString::fromUtf8(text);
            const QString shown = QCoreApplication::translate("MainWindow", text);
            QVERIFY2(shown != english, qPrintable(english + QStringLiteral(" is not translated")));
            QVERIFY2(!shown.trimmed().isEmpty(), text);
            QCOMPARE(Translations::toEnglish(shown), english);
        }
    }

private:
    // The translator is a child of the application object, which keeps it for the rest of the process.
    static qsizetype translators()
    {
        return QCoreApplication::instance()->findChildren<QTranslator *>().size();
    }

    // Sample values that no table text holds; one of them runs over two lines.
    static QString sample(const QString &placeholder)
    {
        if (placeholder == QLatin1String("%n"))
            return QStringLiteral("7");
        if (placeholder == QLatin1String("%2"))
            return QStringLiteral("<sample\n2>");
        return QLatin1String("<sample ") + placeholder.mid(1) + QLatin1Char('>');
    }
    static QString fillWith(const QString &text, bool count)
    {
        QString result;
        qsizetype done = 0;
        QRegularExpressionMatchIterator it = ReversePattern::token().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            result += QStringView(text).mid(done, m.capturedStart() - done);
            result += (count || m.captured() != QLatin1String("%n")) ? sample(m.captured()) : m.captured();
            done = m.capturedEnd();
        }
        return result + QStringView(text).mid(done);
    }
    static QString fill(const QString &text) { return fillWith(text, true); }
    static QString fillDigits(const QString &text) { return fillWith(text, false); }

    bool m_caseRan = false;
};

int main(int argc, char *argv[])
{
    TestEnvironment::setUp();
    // A GUI application, since the layout direction belongs to it.
    QGuiApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quorvantel"));
    app.setApplicationName(QStringLiteral("Quorvantel"));
    TestTranslations tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_Translations.moc"
