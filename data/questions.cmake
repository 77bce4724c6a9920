# The six category files of the door directory, built from the question
# texts in data/questions/ (BLUE.txt or blue.txt becomes BLUE.DAT) by the
# freshly built quoredit. Without texts there is nothing to build.
file(GLOB QB_QUESTION_TEXTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/questions/*.txt)
set(QB_QUESTION_FILES)
foreach(text ${QB_QUESTION_TEXTS})
  get_filename_component(stem ${text} NAME_WE)
  string(TOUPPER ${stem} stem)
  set(dat ${QB_DOOR_DIR}/${stem}.DAT)
  add_custom_command(OUTPUT ${dat}
    COMMAND quoredit --import --force ${text} ${dat}
    DEPENDS ${text} quoredit
    COMMENT "Building question file ${stem}.DAT"
    VERBATIM)
  list(APPEND QB_QUESTION_FILES ${dat})
endforeach()
if(QB_QUESTION_FILES)
  add_custom_target(qb_door_questions DEPENDS ${QB_QUESTION_FILES})
  add_dependencies(qb_door qb_door_questions)
endif()
