# Font tables of the virtual PC's graphics library, converted at build time
# from Debian's console fonts and Hershey fonts into a C++ source that is
# part of the pc library.
set(QB_FONT_SRC ${CMAKE_BINARY_DIR}/generated/font_data.cpp)
add_custom_command(OUTPUT ${QB_FONT_SRC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${QB_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/tools/mkfonts.py
          ${QB_CONSOLE_FONTS} ${QB_HERSHEY_FONTS} ${QB_FONT_SRC}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/mkfonts.py ${CMAKE_CURRENT_SOURCE_DIR}/tools/cp437.py
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/psf.py
  COMMENT "Converting console and Hershey fonts")
add_custom_target(qb_fonts DEPENDS ${QB_FONT_SRC})
target_sources(pc PRIVATE ${QB_FONT_SRC})
add_dependencies(pc qb_fonts)
