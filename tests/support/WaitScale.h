#pragma once

// How long a test may wait for what must happen. Every test source gets this header first (tests/
// CMakeLists.txt), so the limits below hold in every test without a line of its own.
//
// - A wait for what must happen gets a long limit, multiplied by waitScale(): the sanitized build runs
//   the code several times slower, more so on a busy machine, and sets LUMARO_WAIT_SCALE as it scales
//   ctest's time-outs. Such a wait ends as soon as the thing happens, so a long limit costs nothing.
//   Qt's QTRY_* take mustHappenWithin() as their default limit here (Qt's own is 5 s); give a longer
//   one as QTRY_COMPARE_WITH_TIMEOUT(x, y, lumaro::test::mustHappenWithin(30000)), and pass
//   mustHappenWithin() to QTest::qWaitFor and QSignalSpy::wait. test::waitFor (WaitFor.h) scales its own.
// - A wait for what must not happen (QTest::qWait, then a check that nothing came) stays short and
//   unscaled, and says why in a comment: it only gives a wrong event the time to show.

#include <QTest>
#include <QtGlobal>

#include <algorithm>

namespace lumaro::test {

// LUMARO_WAIT_SCALE as ctest sets it (3 in the sanitized build, 1 in Release), or 1 when unset.
inline int waitScale()
{
    static const int scale = std::max(1, qEnvironmentVariableIntValue("LUMARO_WAIT_SCALE"));
    return scale;
}

// The limit of a wait for what must happen: `ms` (10 s unless the wait needs more) times waitScale().
inline int mustHappenWithin(int ms = 10000)
{
    return ms * waitScale();
}

} // namespace lumaro::test

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#undef QTRY_COMPARE_EQ
#undef QTRY_COMPARE_NE
#undef QTRY_COMPARE_LT
#undef QTRY_COMPARE_LE
#undef QTRY_COMPARE_GT
#undef QTRY_COMPARE_GE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ::lumaro::test::mustHappenWithin())
#define QTRY_VERIFY2(expr, message) QTRY_VERIFY2_WITH_TIMEOUT(expr, message, ::lumaro::test::mustHappenWithin())
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, ::lumaro::test::mustHappenWithin())
#define QTRY_COMPARE_EQ(l, r) QTRY_COMPARE_EQ_WITH_TIMEOUT(l, r, ::lumaro::test::mustHappenWithin())
#define QTRY_COMPARE_NE(l, r) QTRY_COMPARE_NE_WITH_TIMEOUT(l, r, ::lumaro::test::mustHappenWithin())
#define QTRY_COMPARE_LT(l, r) QTRY_COMPARE_LT_WITH_TIMEOUT(l, r, ::lumaro::test::mustHappenWithin())
#define QTRY_COMPARE_LE(l, r) QTRY_COMPARE_LE_WITH_TIMEOUT(l, r, ::lumaro::test::mustHappenWithin())
#define QTRY_COMPARE_GT(l, r) QTRY_COMPARE_GT_WITH_TIMEOUT(l, r, ::lumaro::test::mustHappenWithin())
#define QTRY_COMPARE_GE(l, r) QTRY_COMPARE_GE_WITH_TIMEOUT(l, r, ::lumaro::test::mustHappenWithin())
