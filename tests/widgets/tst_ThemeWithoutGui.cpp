#include "support/TestMain.h"
#include "widgets/Theme.h"

#include <QCoreApplication>

// Without a widget application, apply only records the mode: nothing to style yet.
class TestThemeWithoutGui : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void applyOnlyRecordsTheMode()
    {
        QCOMPARE(Theme::current(), ThemeMode::Dark);
        const auto before = QCoreApplication::instance()->children();
        Theme::apply(ThemeMode::Light);
        QCOMPARE(Theme::current(), ThemeMode::Light);
        // No combo painter was made.
        QCOMPARE(QCoreApplication::instance()->children(), before);
        Theme::apply(ThemeMode::Dark);
        QCOMPARE(Theme::current(), ThemeMode::Dark);
    }
};

QV_TEST_GUILESS_MAIN(TestThemeWithoutGui)
#include "tst_ThemeWithoutGui.moc"
