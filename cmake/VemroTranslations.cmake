# The English translation of the user interface. The Chinese texts in the sources are the
# source texts; translations/vemro_en.ts holds their English and is compiled into
# <program folder>/translations/vemro_en.qm. Every build first brings texts that are new in
# C++ (QT_TRANSLATE_NOOP("vemro", ...)) or QML (qsTr) into the .ts (also on its own:
# cmake --build build --target update_translations), where their English is then filled in.
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

file(GLOB_RECURSE VEMRO_TRANSLATED_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/source/*.cpp ${PROJECT_SOURCE_DIR}/source/*.h ${PROJECT_SOURCE_DIR}/source/*.qml)
set(VEMRO_TS_FILES ${PROJECT_SOURCE_DIR}/translations/vemro_en.ts)
set_source_files_properties(${VEMRO_TS_FILES} PROPERTIES OUTPUT_LOCATION ${VEMRO_PROGRAM_DIR}/translations)
qt6_add_translations(vemro
  TS_FILES ${VEMRO_TS_FILES}
  SOURCES ${VEMRO_TRANSLATED_SOURCES}
  LUPDATE_OPTIONS -no-obsolete -locations none
  QM_FILES_OUTPUT_VARIABLE VEMRO_QM_FILES)
add_dependencies(vemro_lrelease vemro_lupdate)
