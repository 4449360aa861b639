/*
 * Keeps the single pending route and signals each change to it; the router is allocated once and
 * never deleted.
 */
#include "support/LumaroAppRoute.h"

namespace lumaro {

LumaroIntentRouter& LumaroIntentRouter::shared()
{
    static LumaroIntentRouter* router = new LumaroIntentRouter; // lives for the whole process
    return *router;
}

void LumaroIntentRouter::request(const LumaroAppRoute& route)
{
    m_route = route;
    Q_EMIT routeChanged();
}

void LumaroIntentRouter::clear()
{
    m_route.reset();
    Q_EMIT routeChanged();
}

} // namespace lumaro
