// One running game per user and game: a per-user lock file under the user's runtime folder
// ($XDG_RUNTIME_DIR, else a private folder under /tmp named with the user id) and a socket
// beside it. The first instance holds the lock and listens; a second start connects (which
// only means "raise your window") and gives up. Nothing is read from a connection, and
// connections from other users are ignored.
#pragma once

namespace plat {

struct InstanceLock;

// Called on a listener thread of the first instance when a second start knocks.
using RaiseRequestHandler = void (*)();

// Any thread. Returns the lock for the first instance. For a second instance it knocks on the
// first one's socket and returns null with *otherRunning = true. Null with *otherRunning =
// false when the lock cannot be made at all. name keys the lock (a game's identity).
InstanceLock* AcquireInstanceLock(const char* name, RaiseRequestHandler onRaise, bool* otherRunning);
// Releases the lock and stops listening; null is allowed.
void ReleaseInstanceLock(InstanceLock* lock);

}  // namespace plat
