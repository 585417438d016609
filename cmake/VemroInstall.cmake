# The installed layout: the program folder <prefix>/lib/vemro/ holds the player and
# everything that must sit beside it, as build/bin/ does; <prefix>/bin/vemro points at it;
# the desktop entry, the icon and the AppStream data go where desktops look for them.
include(GNUInstallDirs)

set(VEMRO_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/vemro)
# Debian's multiarch lib folder would put the program under lib/x86_64-linux-gnu/.
if(CMAKE_INSTALL_LIBDIR MATCHES "^lib/")
  set(VEMRO_INSTALL_PROGRAM_DIR lib/vemro)
endif()

# The MIME types of the formats the engine and its add-ins open.
set(VEMRO_MIME_TYPES
  audio/mpeg audio/x-mpeg audio/mp3 audio/x-mp3 audio/x-mp2 audio/x-mp1
  audio/ogg audio/x-vorbis+ogg audio/vorbis audio/x-opus+ogg audio/opus
  audio/flac audio/x-flac audio/mp4 audio/x-m4a audio/aac audio/x-aac
  audio/wav audio/x-wav audio/x-aiff audio/aiff
  audio/x-mod audio/x-s3m audio/x-it audio/x-xm audio/x-mo3)
list(JOIN VEMRO_MIME_TYPES ";" VEMRO_MIME_TYPES)
set(VEMRO_MIME_TYPES "${VEMRO_MIME_TYPES};")

set(VEMRO_DATA_OUT ${CMAKE_BINARY_DIR}/data)
configure_file(${PROJECT_SOURCE_DIR}/data/vemro.desktop ${VEMRO_DATA_OUT}/vemro.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/vemro.metainfo.xml.in
               ${VEMRO_DATA_OUT}/org.vemro.vemro.metainfo.xml @ONLY)

install(TARGETS vemro lrcdown b_ffmpeg
        RUNTIME DESTINATION ${VEMRO_INSTALL_PROGRAM_DIR}
        LIBRARY DESTINATION ${VEMRO_INSTALL_PROGRAM_DIR})
# The add-in's list of formats lets the player start without loading it. It must not be
# older than the add-in (stripping rewrote that), or the player asks the add-in instead.
install(FILES ${VEMRO_PROGRAM_DIR}/b_ffmpeg.formats DESTINATION ${VEMRO_INSTALL_PROGRAM_DIR})
install(CODE "file(TOUCH_NOCREATE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VEMRO_INSTALL_PROGRAM_DIR}/b_ffmpeg.formats\")")
install(FILES ${VEMRO_PROGRAM_DIR}/effect.dat DESTINATION ${VEMRO_INSTALL_PROGRAM_DIR})
install(DIRECTORY DESTINATION ${VEMRO_INSTALL_PROGRAM_DIR}/plugins)
install(DIRECTORY ${VEMRO_PROGRAM_DIR}/translations DESTINATION ${VEMRO_INSTALL_PROGRAM_DIR}
        FILES_MATCHING PATTERN "*.qm")
# A relative link, so that the installed tree can be moved (DESTDIR, packages).
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vemro\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(REMOVE \"\${link}\")
  file(CREATE_LINK ../${VEMRO_INSTALL_PROGRAM_DIR}/vemro \"\${link}\" SYMBOLIC)
  message(STATUS \"Installing: \${link} -> ../${VEMRO_INSTALL_PROGRAM_DIR}/vemro\")
")
install(FILES ${VEMRO_DATA_OUT}/vemro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VEMRO_DATA_OUT}/org.vemro.vemro.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/vemro.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The Debian package (scripts/package.sh): libraries found by dpkg-shlibdeps, plus what the
# program needs without linking to it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vemro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vemro developers")
set(CPACK_PACKAGE_CONTACT "The Vemro developers <packages@vemro.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music player with synchronized desktop lyrics")
set(CPACK_PACKAGE_DESCRIPTION "Vemro plays local music files and HTTP streams from one playlist
through a ten-band equalizer, finds the LRC lyrics of each song and shows the
current line in a transparent window across the bottom of the screen.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Chinese texts need a CJK font; Wayland sessions need Qt's Wayland platform when no
# X server is there; the windows are Qt Quick scenes, loading the QML modules their files
# import and those import in turn (the package test compares this list with them); the
# player loads libcurl when the first download starts and SDL 2 where no sound server
# answers, so no link names them.
set(VEMRO_DEB_EXTRA_DEPENDS
  fonts-noto-cjk qt6-wayland xdg-utils libcurl4 libsdl2-2.0-0
  qml6-module-qtquick qml6-module-qtquick-shapes qml6-module-qtqml-workerscript)
list(JOIN VEMRO_DEB_EXTRA_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)
