// Sysop chat mode: not built yet. Until it is, F10 leaves the session as
// it was and the door goes on waiting for a key.
#include "door/door.h"

void chat_session() {}
