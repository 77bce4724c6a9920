# The code page 437 table (data/tools/cp437.py), written at build time as a
# C++ source of the common library: the one table the programs and the
# virtual PC read the character set from, and the font tools their glyphs.
set(QB_CP437_SRC ${CMAKE_BINARY_DIR}/generated/cp437_table.cpp)
add_custom_command(OUTPUT ${QB_CP437_SRC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${QB_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/tools/cp437.py ${QB_CP437_SRC}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/cp437.py
  COMMENT "Writing the code page 437 table")
add_custom_target(qb_cp437 DEPENDS ${QB_CP437_SRC})
target_sources(common PRIVATE ${QB_CP437_SRC})
add_dependencies(common qb_cp437)
