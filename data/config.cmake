# Sample configurations and drop files, one directory per BBS type, shipped
# in the door directory under samples/ for the sysop to start from.
file(GLOB_RECURSE QB_CONFIG_SAMPLES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/config/*)
list(FILTER QB_CONFIG_SAMPLES EXCLUDE REGEX "/\\.gitattributes$")
set(QB_SAMPLE_FILES)
foreach(f ${QB_CONFIG_SAMPLES})
  file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR}/config ${f})
  add_custom_command(OUTPUT ${QB_DOOR_DIR}/samples/${rel}
    COMMAND ${CMAKE_COMMAND} -E copy ${f} ${QB_DOOR_DIR}/samples/${rel} DEPENDS ${f})
  list(APPEND QB_SAMPLE_FILES ${QB_DOOR_DIR}/samples/${rel})
endforeach()
add_custom_target(qb_door_samples DEPENDS ${QB_SAMPLE_FILES})
add_dependencies(qb_door qb_door_samples)
