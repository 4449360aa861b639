#pragma once

// For code that links XCB itself (desktop placement, the benchmarks and tests that read the X
// server back); the header is all there is, so nothing else pulls XCB in.
#include <QtGlobal>
#include <cstdlib>
#include <xcb/xcb.h>

namespace lumaro::xcb {

// The atom named `name` on the X server (interned if new); XCB_ATOM_NONE when the server does not answer.
inline xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

} // namespace lumaro::xcb
