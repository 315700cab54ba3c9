#pragma once

// Widget tests only: the support library links no widgets, so this helper lives in this header.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Answers modal boxes and dialogs that a test opens with exec(): schedule the answer first,
// then call the code that shows the dialog. The answer runs once the next modal widget is up.
class ModalAnswerer
{
public:
    using Action = std::function<void(QWidget *modal)>;

    // The modal box or dialog on top, or null.
    static QWidget *activeModal() { return QApplication::activeModalWidget(); }

    // Runs `action` on the first modal widget that appears other than the one active now.
    // Gives up after `timeoutMs` (the test then sees its dialog still open, or none at all).
    static void whenShown(Action action, int timeoutMs = 5000)
    {
        QPointer<QWidget> before = activeModal();
        auto *poll = new QTimer(qApp);
        poll->setInterval(5);
        auto left = std::make_shared<int>(timeoutMs / 5);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, before, left, action] {
            QWidget *modal = activeModal();
            if (modal && modal != before.data() && modal->isVisible()) {
                poll->stop();
                poll->deleteLater();
                action(modal);
                return;
            }
            if (--*left <= 0) {
                poll->stop();
                poll->deleteLater();
            }
        });
        poll->start();
    }

    // The visible button of the dialog whose caption is exactly `caption`, or null.
    static QAbstractButton *button(QWidget *modal, const QString &caption)
    {
        const QList<QAbstractButton *> buttons = modal->findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons) {
            if (b->text() == caption && b->isVisible())
                return b;
        }
        return nullptr;
    }

    static bool click(QWidget *modal, const QString &caption)
    {
        QAbstractButton *b = button(modal, caption);
        if (!b)
            return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
    }

    static void pressEscape(QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); }

    // The close cross of a popup dialog's title row.
    static bool clickClose(QWidget *modal)
    {
        auto *cross = modal->findChild<QAbstractButton *>(QStringLiteral("closeX"));
        if (!cross)
            return false;
        QTest::mouseClick(cross, Qt::LeftButton);
        return true;
    }

    // Types into the dialog's first line edit, replacing its text.
    static bool setLineText(QWidget *modal, const QString &text)
    {
        auto *edit = modal->findChild<QLineEdit *>();
        if (!edit)
            return false;
        edit->setText(text);
        return true;
    }

    static void clickWhenShown(const QString &caption)
    {
        whenShown([caption](QWidget *m) {
            // A missing button must not leave the test hanging in exec().
            if (!click(m, caption)) {
                qWarning("ModalAnswerer: no button captioned %s", qUtf8Printable(caption));
                pressEscape(m);
            }
        });
    }
    static void escapeWhenShown()
    {
        whenShown([](QWidget *m) { pressEscape(m); });
    }
    static void closeWhenShown()
    {
        whenShown([](QWidget *m) { clickClose(m); });
    }

private:
    ModalAnswerer() = delete;
};
