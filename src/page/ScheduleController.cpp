#include "page/ScheduleController.h"

#include "page/PageContext.h"
#include "page/ProgressCard.h"

#include <QTimer>

ScheduleController::ScheduleController(PageContext &context, ProgressCard *card, QObject *parent)
    : QObject(parent)
    , m_ctx(context)
    , m_card(card)
{
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &ScheduleController::schedTick);
    m_timer->start();
}

ScheduleController::~ScheduleController()
{
    disarm();
}

void ScheduleController::loadSchedule() { }

void ScheduleController::scheduleClicked() { }

void ScheduleController::clearSchedule() { }

void ScheduleController::schedTick() { }

void ScheduleController::updateScheduleUi() { }

void ScheduleController::disarm() { }
