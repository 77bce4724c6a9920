# The six category files of the door directory, built from the question
# texts in data/questions/ (BLUE.txt or blue.txt becomes BLUE.DAT) by the
# freshly built quoredit, and the spares of each category from
# data/questions/reserve/ (BLUE.RES), which a rotation with
# quoredit --shuffle BLUE.DAT --from BLUE.RES brings in. Without texts
# there is nothing to build.
set(QB_QUESTION_FILES)
foreach(kind DAT RES)
  if(kind STREQUAL "DAT")
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/questions)
  else()
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/questions/reserve)
  endif()
  file(GLOB texts CONFIGURE_DEPENDS ${dir}/*.txt)
  foreach(text ${texts})
    get_filename_component(stem ${text} NAME_WE)
    string(TOUPPER ${stem} stem)
    set(out ${QB_DOOR_DIR}/${stem}.${kind})
    add_custom_command(OUTPUT ${out}
      COMMAND quoredit --import --force ${text} ${out}
      DEPENDS ${text} quoredit
      COMMENT "Building question file ${stem}.${kind}"
      VERBATIM)
    list(APPEND QB_QUESTION_FILES ${out})
  endforeach()
endforeach()
if(QB_QUESTION_FILES)
  add_custom_target(qb_door_questions DEPENDS ${QB_QUESTION_FILES})
  add_dependencies(qb_door qb_door_questions)
endif()
