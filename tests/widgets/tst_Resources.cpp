/*
 * Loads 14 images from the compiled-in resources and fails if one is missing or cannot be decoded,
 * as QImage is null in both cases, or if it has no alpha channel.
 */
#include "support/TestMain.h"

#include <QImage>

// The images the style sheet and the window refer to are compiled into every program.
class TestResources : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void images_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("check mark") << QStringLiteral(":/check.png");
        QTest::newRow("application icon") << QStringLiteral(":/appicon.png");
        // Two looks times six arrow names give 12 rows; the path doubles as the row name, so a
        // failure tells which image it was.
        for (const char *look : {"dark", "light"}) {
            for (const char *name : {"up", "up-hot", "up-off", "down", "down-hot", "down-off"}) {
                const QString path = QStringLiteral(":/arrows/%1/%2.png").arg(QLatin1String(look), QLatin1String(name));
                QTest::newRow(qPrintable(path)) << path;
            }
        }
    }
    void images()
    {
        QFETCH(QString, path);
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QVERIFY(image.hasAlphaChannel());
    }
};

QV_TEST_MAIN(TestResources)
#include "tst_Resources.moc"
