// The session record and the door library's own state (door/state.h).
// Their defaults are their definitions, made from door/session_fields.def.
#include "door/session.h"

#include <cstring>

#include "door/state.h"

#define OX_ARRAY(type, name, size) type name[size];
#define OX_FIELD(type, name, start) type name = start;
#include "door/session_fields.def"

DoorState door_state;

void ox_store_text(char* field, const char* src) {
  size_t n = std::strlen(src);
  if (n > kOxTextLength) n = kOxTextLength;
  std::memcpy(field, src, n);
  field[n] = '\0';
}
