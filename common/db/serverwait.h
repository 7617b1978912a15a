#pragma once

// What a program sees of its requests to a database server while they run:
// how many there have been (each a request sent and its answer awaited, the
// unit that a slow network multiplies), and a hook called when one has
// waited long enough for the user to notice, so that a window can show that
// it waits. The data layer shows nothing itself.

#include <QtGlobal>

#include <functional>

namespace tb {

// Requests sent to any server by this process so far.
quint64 serverRoundTrips();

// The moments of a wait that a window shows.
enum class ServerWait {
    Begins,  // the request has waited kServerWaitShownMs for its answer
    GoesOn,  // still waiting, about every kServerWaitStepMs after Begins
    Ends,    // the answer (or the verdict that the server is silent) came
};

// Called at each moment of a wait, on the thread that made the request and
// while the request holds it: a handler must not run that thread's events
// (nothing may reach the connection in the middle of its request), only
// show what it can without them. Empty: nothing is called. Set by the
// programs' windows before they connect.
void setServerWaitHandler(std::function<void(ServerWait)> handler);

inline constexpr int kServerWaitShownMs = 300;
inline constexpr int kServerWaitStepMs = 100;

// How long a request waits without a byte from the server before the
// server is asked, on a connection of its own, whether it is there at all;
// a server that does not answer that either within kServerPingMs is taken
// for gone (a network gone silent, a server that froze), so that a program
// learns of it in about ten seconds instead of the quarter of an hour the
// system's own TCP timers take.
inline constexpr int kServerSilenceMs = 8000;
inline constexpr int kServerPingSeconds = 2;

}  // namespace tb
