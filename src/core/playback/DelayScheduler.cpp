#include "playback/DelayScheduler.h"

#include <QTimer>

namespace lumaro {

namespace {

class TimerTask final : public ScheduledTask {
public:
    TimerTask(std::chrono::milliseconds delay, std::function<void()> task)
        : m_task(std::move(task))
        , m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        // The task may destroy this handle: take it out before running it.
        QObject::connect(m_timer, &QTimer::timeout, [this] {
            auto run = std::move(m_task);
            m_task = nullptr;
            if (run)
                run();
        });
        m_timer->start(delay);
    }
    ~TimerTask() override
    {
        // The handle may go inside the timer's own timeout: never delete the timer there.
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }
    void cancel() override
    {
        m_timer->stop();
        m_task = nullptr;
    }

private:
    std::function<void()> m_task;
    QTimer* m_timer;
};

class TimerScheduler final : public DelayScheduler {
public:
    std::unique_ptr<ScheduledTask> schedule(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        return std::make_unique<TimerTask>(delay, std::move(task));
    }
    std::chrono::milliseconds now() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    }
};

} // namespace

DelayScheduler& DelayScheduler::system()
{
    static TimerScheduler scheduler;
    return scheduler;
}

} // namespace lumaro
