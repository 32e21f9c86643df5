#pragma once

namespace velnarod::startup {

class Host;

// Starts a copy of the running program with this process's whole current
// environment, its standard streams and its working folder, and waits for it.
// Returns only when the copy ended with status 0; any other end, and a copy
// that cannot be started, ends this process with a fatal message.
void restartApp(Host& host);

}  // namespace velnarod::startup
