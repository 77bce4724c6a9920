// The sysop's DOS shell: not built yet. Until it is, Alt+D leaves the
// session as it was and the door goes on waiting for a key.
#include "door/door.h"

void drop_to_dos() {}
