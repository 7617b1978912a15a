#pragma once

namespace tb {

// From now on, while a request to the database server waits for its answer
// longer than the user notices (see serverwait.h), the program shows the
// wait cursor over all its windows and a line «Ожидание ответа сервера…» at
// the foot of the active window (a label named "serverWaitLine"), and keeps
// its windows painted (a part uncovered by another window is drawn again)
// without running a single event: the request holds the event loop, and
// nothing may reach the connection or the windows' logic in the middle of
// it. The usual cursor comes back and the line goes once the program
// handles events again after the answer (or the verdict that the server is
// silent), so that the requests of one action show one wait. Requests made
// on another thread show nothing.
void showServerWaits();

}  // namespace tb
