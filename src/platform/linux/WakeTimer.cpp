#include "platform/WakeTimer.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

namespace {
WakeTimer::Availability g_availability = WakeTimer::Availability::System;

// A wake alarm needs the wake-alarm capability; without it the kernel answers EPERM, and
// kernels or sandboxes without alarm timers answer EINVAL or EOPNOTSUPP. Every refusal falls
// back to the plain wall clock.
int openAlarm()
{
    if (g_availability != WakeTimer::Availability::System)
        return -1;
    return ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_NONBLOCK | TFD_CLOEXEC);
}

int openPlain()
{
    if (g_availability == WakeTimer::Availability::NoTimer)
        return -1;
    return ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
}

void closeFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

bool setOnce(int fd, qint64 dueMs)
{
    // An expiry of zero would disarm the timer instead of firing it.
    if (dueMs < 1)
        dueMs = 1;
    itimerspec expiry{};
    expiry.it_value.tv_sec = time_t(dueMs / 1000);
    expiry.it_value.tv_nsec = long((dueMs % 1000) * 1000000);
    return ::timerfd_settime(fd, 0, &expiry, nullptr) == 0;
}
} // namespace

// The timer's descriptor, and the notifier that reads it when it fires so that it never stays
// readable (an expired timerfd stays readable until read; closing it on cancel alone would keep
// it so for up to the minute before the start).
struct WakeTimer::System
{
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
};

WakeTimer::WakeTimer(QObject *parent)
    : QObject(parent)
    , m_system(std::make_unique<System>())
{ }

WakeTimer::~WakeTimer()
{
    cancel();
}

WakeTimer::Kind WakeTimer::arm(qint64 dueMs)
{
    cancel();
    Kind kind = Kind::Waking;
    int fd = openAlarm();
    if (fd >= 0 && !setOnce(fd, dueMs)) {
        closeFd(fd);
        fd = -1;
    }
    if (fd < 0) {
        kind = Kind::AwakeOnly;
        fd = openPlain();
        if (fd >= 0 && !setOnce(fd, dueMs)) {
            closeFd(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return Kind::None;
    m_system->fd = fd;
    m_system->notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_system->notifier, &QSocketNotifier::activated, this, &WakeTimer::drain);
    m_kind = kind;
    return kind;
}

void WakeTimer::cancel()
{
    // The notifier goes before its descriptor is closed.
    delete m_system->notifier;
    m_system->notifier = nullptr;
    closeFd(m_system->fd);
    m_system->fd = -1;
    m_kind = Kind::None;
}

void WakeTimer::drain()
{
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(m_system->fd, &expirations, sizeof expirations);
    if (got != ssize_t(sizeof expirations))
        return; // EAGAIN: nothing has expired after all
    // One shot: nothing more will come on this descriptor.
    m_system->notifier->setEnabled(false);
    Q_EMIT fired();
}

WakeTimer::Kind WakeTimer::available()
{
    int fd = openAlarm();
    if (fd >= 0) {
        closeFd(fd);
        return Kind::Waking;
    }
    fd = openPlain();
    if (fd >= 0) {
        closeFd(fd);
        return Kind::AwakeOnly;
    }
    return Kind::None;
}

void WakeTimer::setAvailabilityForTests(Availability availability)
{
    g_availability = availability;
}
