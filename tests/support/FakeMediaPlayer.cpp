/*
 * Fakes playback on a manual clock for tests. ManualPlaybackClock keeps scheduled tasks and the
 * registered fake players. advance() moves time forward one millisecond at a time, stepping each
 * player and then running the tasks that are due. Each FakeMediaPlayer joins the clock when built
 * and leaves it when destroyed, so the clock must outlive its players.
 */
#include "support/FakeMediaPlayer.h"

#include <algorithm>

namespace lumaro {

struct ManualPlaybackClock::Entry {
    qint64 due = 0;
    // Breaks ties between tasks due at the same time, so they run in the order they were
    // scheduled.
    quint64 sequence = 0;
    std::function<void()> task;
    bool cancelled = false;
};

namespace {
class ManualTask final : public ScheduledTask {
public:
    // The weak pointer makes sure the entry is still alive before the flag is written through the
    // raw pointer.
    explicit ManualTask(std::weak_ptr<void> entry, bool* cancelled)
        : m_entry(std::move(entry))
        , m_cancelled(cancelled)
    {
    }
    // Dropping the handle cancels the task.
    ~ManualTask() override { cancel(); }
    void cancel() override
    {
        if (auto alive = m_entry.lock())
            *m_cancelled = true;
    }

private:
    std::weak_ptr<void> m_entry;
    bool* m_cancelled;
};
} // namespace

ManualPlaybackClock::ManualPlaybackClock() = default;
ManualPlaybackClock::~ManualPlaybackClock() = default;

std::unique_ptr<ScheduledTask> ManualPlaybackClock::schedule(
    std::chrono::milliseconds delay, std::function<void()> task)
{
    auto entry = std::make_shared<Entry>();
    // A negative delay counts as 0, so the task runs on the next runDue().
    entry->due = m_now + std::max<qint64>(0, delay.count());
    entry->sequence = m_sequence++;
    entry->task = std::move(task);
    m_entries.push_back(entry);
    return std::make_unique<ManualTask>(std::weak_ptr<void>(entry), &entry->cancelled);
}

int ManualPlaybackClock::pendingTaskCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return !e->cancelled; }));
}

void ManualPlaybackClock::runDue()
{
    // The search starts again after each task, since a task may schedule or cancel others.
    for (;;) {
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->cancelled; }),
            m_entries.end());
        auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
            return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
        });
        if (next == m_entries.end() || (*next)->due > m_now)
            return;
        auto entry = *next;
        m_entries.erase(next);
        // The entry is taken out before it runs, so a task that reschedules itself is not run
        // twice in the same pass.
        entry->cancelled = true; // ran: a later cancel through the handle is a no-op
        auto task = std::move(entry->task);
        task();
    }
}

void ManualPlaybackClock::advance(qint64 ms)
{
    runDue();
    for (qint64 i = 0; i < ms; ++i) {
        ++m_now;
        // Copied so that a player created or destroyed by a step or task does not disturb the
        // loop.
        const auto players = m_players;
        for (const auto& player : players) {
            if (player)
                player->step(1);
        }
        runDue();
    }
}

FakeMediaPlayer::FakeMediaPlayer(ManualPlaybackClock* clock, QObject* parent)
    : MediaPlayer(parent)
    , m_clock(clock)
{
    m_clock->m_players.append(this);
}

FakeMediaPlayer::~FakeMediaPlayer()
{
    m_clock->m_players.removeAll(this);
}

void FakeMediaPlayer::play(double rate)
{
    ++m_playCount;
    m_rate = rate;
    // Calling play() again while already playing keeps the report timer running.
    if (!m_playing)
        m_sinceReport = 0;
    m_playing = true;
}

void FakeMediaPlayer::pause()
{
    ++m_pauseCount;
    m_playing = false;
}

void FakeMediaPlayer::seek(double seconds)
{
    m_seeks.push_back(seconds);
    // Only moves the position; no signal is sent.
    m_position = seconds;
}

void FakeMediaPlayer::setDuration(double seconds)
{
    m_duration = seconds;
    Q_EMIT durationChanged(seconds);
}

void FakeMediaPlayer::reportTime(double seconds)
{
    m_position = seconds;
    Q_EMIT timeReported(seconds);
}

void FakeMediaPlayer::reachEnd()
{
    double stop = m_duration;
    // The end is the duration, unless a boundary comes before it or the duration is not finite.
    if (m_boundary && (!std::isfinite(stop) || *m_boundary < stop))
        stop = *m_boundary;
    m_position = stop;
    m_playing = false;
    Q_EMIT endReached(stop);
}

void FakeMediaPlayer::step(qint64 ms)
{
    if (!m_playing)
        return;
    // For example, at rate 1.0 one step of 1 ms adds 0.001 s.
    m_position += m_rate * double(ms) / 1000.0;
    double stop = m_duration;
    if (m_boundary && (!std::isfinite(stop) || *m_boundary < stop))
        stop = *m_boundary;
    // The step that reaches the end emits endReached instead of a time report.
    if (std::isfinite(stop) && m_position >= stop) {
        reachEnd();
        return;
    }
    m_sinceReport += ms;
    if (m_sinceReport >= timeReportIntervalMs) {
        m_sinceReport = 0;
        Q_EMIT timeReported(m_position);
    }
}

std::unique_ptr<MediaPlayer> FakeMediaPlayerFactory::create(const QString& absolutePath)
{
    auto player = std::make_unique<FakeMediaPlayer>(m_clock);
    player->load(absolutePath);
    player->setDuration(m_duration);
    ++m_created;
    return player;
}

} // namespace lumaro
