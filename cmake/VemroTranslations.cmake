# The English translation of the user interface. The Chinese texts in the sources are the
# source texts; translations/vemro_en.ts holds their English. A build never writes the
# tree: when a translated source changed, it brings the texts of C++
# (QT_TRANSLATE_NOOP("vemro", ...)) and QML (qsTr) into a copy of the .ts in the build
# folder, quietly (lupdate's notes go to translations/lupdate.log there), and compiles that
# copy into <program folder>/translations/vemro_en.qm. A text that is new there has no
# English yet, which the test Translation.EveryTextHasItsEnglish reports; then
#   cmake --build build --target update_translations
# brings it into translations/vemro_en.ts, where its English is filled in.
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

file(GLOB_RECURSE VEMRO_TRANSLATED_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/source/*.cpp ${PROJECT_SOURCE_DIR}/source/*.h ${PROJECT_SOURCE_DIR}/source/*.qml)
set(VEMRO_TS_FILE ${PROJECT_SOURCE_DIR}/translations/vemro_en.ts)
set(VEMRO_LUPDATE_OPTIONS -no-obsolete -locations none)
# update_translations: the tree's .ts, by hand.
qt6_add_lupdate(vemro TS_FILES ${VEMRO_TS_FILE} SOURCES ${VEMRO_TRANSLATED_SOURCES}
                OPTIONS ${VEMRO_LUPDATE_OPTIONS})

set(VEMRO_CURRENT_TS ${CMAKE_BINARY_DIR}/translations/vemro_en.ts)
set(lupdate_project ${CMAKE_BINARY_DIR}/.lupdate/vemro_current.json)
add_custom_command(
  OUTPUT ${VEMRO_CURRENT_TS}
  COMMAND ${CMAKE_COMMAND} -DIN_FILE=${CMAKE_BINARY_DIR}/.lupdate/vemro_project.cmake
          -DOUT_FILE=${lupdate_project} -P ${Qt6LinguistTools_DIR}/GenerateLUpdateProject.cmake
  COMMAND ${CMAKE_COMMAND} -E copy ${VEMRO_TS_FILE} ${VEMRO_CURRENT_TS}
  COMMAND sh -c "\"$0\" \"$@\" >translations/lupdate.log 2>&1 || { cat translations/lupdate.log; exit 1; }"
          $<TARGET_FILE:Qt6::lupdate> -project ${lupdate_project} -ts ${VEMRO_CURRENT_TS}
          -silent ${VEMRO_LUPDATE_OPTIONS}
  DEPENDS ${VEMRO_TRANSLATED_SOURCES} ${VEMRO_TS_FILE}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)
set(VEMRO_QM_FILE ${VEMRO_PROGRAM_DIR}/translations/vemro_en.qm)
add_custom_command(
  OUTPUT ${VEMRO_QM_FILE}
  COMMAND $<TARGET_FILE:Qt6::lrelease> -silent ${VEMRO_CURRENT_TS} -qm ${VEMRO_QM_FILE}
  DEPENDS ${VEMRO_CURRENT_TS}
  VERBATIM)
add_custom_target(vemro_translations ALL DEPENDS ${VEMRO_QM_FILE})
add_dependencies(vemro vemro_translations)
