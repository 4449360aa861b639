/*
 * Supplies the process-wide wall clock, which returns the current time in UTC.
 */
#include "support/Clock.h"

namespace lumaro {

namespace {
class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};
} // namespace

Clock& Clock::system()
{
    // Built on the first call and shared by every caller after that.
    static SystemClock clock;
    return clock;
}

} // namespace lumaro
