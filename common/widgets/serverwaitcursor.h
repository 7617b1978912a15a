#pragma once

namespace tb {

// From now on, while a request to the database server waits for its answer
// longer than the user notices (see serverwait.h), the program shows the
// wait cursor over all its windows; the usual cursor comes back with the
// answer or the verdict that the server is silent.
void showServerWaits();

}  // namespace tb
