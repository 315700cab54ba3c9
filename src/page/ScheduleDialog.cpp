#include "page/ScheduleDialog.h"

#include "common/Clock.h"
#include "page/ScheduleController.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPolygonF>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

namespace {
// The editor keeps this look in both themes.
const char kEditorStyle[] = "QDateTimeEdit{background:#10151e;color:#eef1f6;border:1px solid #2a3245;border-radius:6px;"
                            "padding:6px 8px;selection-background-color:#f26b1d;}"
                            "QDateTimeEdit::drop-down{border:0;width:24px;}"
                            "QCalendarWidget QWidget{background:#10151e;color:#eef1f6;}"
                            "QCalendarWidget QToolButton{color:#eef1f6;background:#171c27;border:0;padding:4px 8px;}"
                            "QCalendarWidget QAbstractItemView{background:#10151e;color:#eef1f6;"
                            "selection-background-color:#f26b1d;selection-color:#ffffff;}"
                            "QCalendarWidget QAbstractItemView:disabled{color:#5b6475;}";
// The weekday row of the calendar takes the alternate base colour, white otherwise under the
// light text.
const char kCalendarHeader[] = "QCalendarWidget QAbstractItemView{alternate-background-color:#171c27;}";

// With its drop-down styled, the editor draws no arrow there, and no rule of the sheet draws one
// (a border triangle comes out as a bar); the arrow is painted over the drop-down instead.
class DropDownDateTimeEdit : public QDateTimeEdit
{
public:
    using QDateTimeEdit::QDateTimeEdit;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QDateTimeEdit::paintEvent(event);
        // Where the style puts the drop-down: at the right, or at the left in a right-to-left language.
        QStyleOptionComboBox option;
        option.initFrom(this);
        option.editable = true;
        option.frame = true;
        option.subControls = QStyle::SC_All;
        const QRectF dropDown = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
        if (dropDown.isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? QColor(0xee, 0xf1, 0xf6) : QColor(0x5b, 0x64, 0x75));
        const QPointF c = dropDown.center();
        p.drawPolygon(QPolygonF({c + QPointF(-5, -2.5), c + QPointF(5, -2.5), c + QPointF(0, 3.5)}));
    }
};
} // namespace

ScheduleDialog::ScheduleDialog(bool canWake, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QCoreApplication::translate("ProfilePage", "Schedule this run"));
    setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);

    layout->addWidget(new QLabel(QCoreApplication::translate("ProfilePage", "Start this run at:"), this));

    const QDateTime now = Clock::now();
    m_editor = new DropDownDateTimeEdit(now.addSecs(3600), this);
    m_editor->setCalendarPopup(true);
    m_editor->setDisplayFormat(QLocale().dateTimeFormat(QLocale::ShortFormat));
    m_editor->setMinimumDateTime(now.addSecs(60));
    m_editor->setMinimumWidth(320);
    m_editor->setStyleSheet(QString::fromLatin1(kEditorStyle) + QString::fromLatin1(kCalendarHeader));
    layout->addWidget(m_editor);

    m_warning = new QLabel(ScheduleController::dialogWarning(canWake), this);
    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("color:#c48600;font-weight:600;"));
    layout->addWidget(m_warning);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_cancel = new QPushButton(QCoreApplication::translate("ProfilePage", "Cancel"), this);
    m_schedule = new QPushButton(QCoreApplication::translate("ProfilePage", "Schedule"), this);
    m_schedule->setObjectName(QStringLiteral("primary"));
    // Enter in the editor schedules rather than cancels.
    m_schedule->setDefault(true);
    row->addWidget(m_cancel);
    row->addWidget(m_schedule);
    layout->addLayout(row);

    connect(m_schedule, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QDateTime ScheduleDialog::chosenTime() const
{
    return m_editor->dateTime();
}

QDateTime ScheduleDialog::ask(QWidget *parent, bool canWake)
{
    // On the heap: a parent that goes while the dialog is open deletes it, and exec() returns.
    QPointer<ScheduleDialog> dialog = new ScheduleDialog(canWake, parent);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return {};
    const QDateTime chosen = accepted ? dialog->chosenTime() : QDateTime();
    delete dialog.data();
    return chosen;
}
