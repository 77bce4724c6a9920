// Placeholder until the status line lands: draws nothing.
#include "door/door.h"

void display_status_line() {}
