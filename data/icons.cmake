# The six category icons of the RIP board (ICONS\BLUE.ICN ... LRED.ICN),
# built at build time from their pixel art in data/icons/ and shipped in the
# door directory's ICONS folder.
file(GLOB QB_ICON_ART CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/icons/*.txt)
set(QB_ICON_FILES)
foreach(art ${QB_ICON_ART})
  get_filename_component(name ${art} NAME_WE)
  list(APPEND QB_ICON_FILES ${QB_DOOR_DIR}/ICONS/${name}.ICN)
endforeach()
add_custom_command(OUTPUT ${QB_ICON_FILES}
  COMMAND ${QB_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/tools/mkicons.py
          ${CMAKE_CURRENT_SOURCE_DIR}/icons ${QB_DOOR_DIR}/ICONS
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/mkicons.py ${QB_ICON_ART}
  COMMENT "Building the RIPscrip icons")
add_custom_target(qb_icons DEPENDS ${QB_ICON_FILES})
add_dependencies(qb_door qb_icons)
