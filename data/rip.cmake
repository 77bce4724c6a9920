# QUORIP.FNT, the RIPscrip emulator's bitmap fonts, made at build time from
# Debian's console fonts (console-data) and shipped in the door directory.
set(QB_QUORIP_FNT ${QB_DOOR_DIR}/QUORIP.FNT)
add_custom_command(OUTPUT ${QB_QUORIP_FNT}
  COMMAND ${QB_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/tools/mkquorip.py
          ${QB_CONSOLE_FONTS} ${QB_QUORIP_FNT}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/mkquorip.py ${CMAKE_CURRENT_SOURCE_DIR}/tools/cp437.py
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/psf.py
  COMMENT "Building QUORIP.FNT from the console fonts")
add_custom_target(qb_quorip_fnt DEPENDS ${QB_QUORIP_FNT})
add_dependencies(qb_door qb_quorip_fnt)
