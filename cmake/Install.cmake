# Install.cmake -- where an installed kv2005 puts its files, and its Debian package.
#
# The show reads datas/kv2005-4.ogg relative to its working directory. Installed, that
# rule is met from outside: the command on the PATH is a small launcher that changes
# to the data folder and starts the real executable, kept out of the PATH.
include(GNUInstallDirs)

# Debian puts games in /usr/games (and /usr/local/games); the program itself, which
# only works from its data folder, lives with the package's private executables.
set(KV_INSTALL_GAMESDIR games CACHE STRING "Where the kv2005 command goes, relative to the prefix")
set(KV_INSTALL_PROGRAMDIR ${CMAKE_INSTALL_LIBEXECDIR}/kv2005)
set(KV_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/kv2005)
foreach(dir GAMESDIR PROGRAMDIR DATADIR)
  if(IS_ABSOLUTE ${KV_INSTALL_${dir}})
    set(KV_INSTALL_FULL_${dir} ${KV_INSTALL_${dir}})
  else()
    set(KV_INSTALL_FULL_${dir} ${CMAKE_INSTALL_PREFIX}/${KV_INSTALL_${dir}})
  endif()
endforeach()

# The capture tool shows the version and falls back to the installed music; so does
# its build over our GL 1.x subset, which the tests run and nothing installs.
foreach(capture kv2005-capture kv2005-capture-gl1)
  target_compile_definitions(${capture} PRIVATE
    KV2005_VERSION="${PROJECT_VERSION}"
    KV2005_INSTALLED_MUSIC="${KV_INSTALL_FULL_DATADIR}/datas/kv2005-4.ogg")
endforeach()

# The launcher finds the data and the program relative to itself, so a staged tree
# (DESTDIR, --prefix at install time) works as well as the installed one.
file(RELATIVE_PATH KV_LAUNCHER_TO_DATA ${KV_INSTALL_FULL_GAMESDIR} ${KV_INSTALL_FULL_DATADIR})
file(RELATIVE_PATH KV_LAUNCHER_TO_PROGRAM ${KV_INSTALL_FULL_GAMESDIR}
     ${KV_INSTALL_FULL_PROGRAMDIR}/kv2005)
set(KV_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
# AppStream wants a date with each release: set it when the project's version changes.
set(KV_RELEASE_DATE 2026-12-17)
configure_file(packaging/kv2005.in ${KV_PACKAGING_DIR}/kv2005 @ONLY)
configure_file(packaging/kv2005.desktop.in ${KV_PACKAGING_DIR}/kv2005.desktop @ONLY)
configure_file(packaging/org.korvale.kv2005.metainfo.xml.in
               ${KV_PACKAGING_DIR}/org.korvale.kv2005.metainfo.xml @ONLY)

# Manual pages go in compressed, as Debian has them; -n keeps the bytes reproducible.
set(manPages kv2005.6 kv2005-capture.1)
set(compressedPages)
foreach(page ${manPages})
  configure_file(packaging/${page}.in ${KV_PACKAGING_DIR}/${page} @ONLY)
  add_custom_command(
    OUTPUT ${KV_PACKAGING_DIR}/${page}.gz
    COMMAND gzip -9n -c ${KV_PACKAGING_DIR}/${page} > ${KV_PACKAGING_DIR}/${page}.gz
    DEPENDS ${KV_PACKAGING_DIR}/${page}
    COMMENT "Compressing the manual page ${page}")
  list(APPEND compressedPages ${KV_PACKAGING_DIR}/${page}.gz)
endforeach()
add_custom_target(manpages ALL DEPENDS ${compressedPages})

install(PROGRAMS ${KV_PACKAGING_DIR}/kv2005 DESTINATION ${KV_INSTALL_GAMESDIR})
install(TARGETS kv2005 DESTINATION ${KV_INSTALL_PROGRAMDIR})
install(TARGETS kv2005-capture DESTINATION ${CMAKE_INSTALL_BINDIR})
get_property(soundtrackFile GLOBAL PROPERTY KV_SOUNDTRACK_FILE)
install(FILES ${soundtrackFile} DESTINATION ${KV_INSTALL_DATADIR}/datas)
install(FILES ${KV_PACKAGING_DIR}/kv2005.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KV_PACKAGING_DIR}/org.korvale.kv2005.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KV_PACKAGING_DIR}/kv2005.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${KV_PACKAGING_DIR}/kv2005-capture.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The artwork generator's `icons` target paints KV_ICON_DIR/<size>x<size>/kv2005.png and
# publishes the files; each goes to the hicolor theme under its size.
get_property(iconFiles GLOBAL PROPERTY KV_ICON_FILES)
foreach(icon ${iconFiles})
  get_filename_component(sizeDir ${icon} DIRECTORY)
  get_filename_component(size ${sizeDir} NAME)
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()

# The Debian package: scripts/package.sh configures with the prefix /usr and runs CPack.
set(KV_PACKAGE_MAINTAINER "kv2005 maintainers <maintainers@kv2005.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kv2005)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The capture tool's compiled-in music path holds only when CPack installs where the
# build was configured for.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "invitation intro to the Korvale 2005 demo party")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A real-time audiovisual show of five scenes drawn with OpenGL 1.x in sync with its own\n"
    "soundtrack: pick a screen mode in a small launch dialog, then watch the invitation.\n"
    "kv2005-capture renders the show offline to PNG frames or, with ffmpeg, an MP4 video.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL loads the GLX library at run time, so shlibdeps cannot see it; without it the show
# opens no GL context. The rest comes from the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1)
# Only video capture needs it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)

# Its tests read the paths above.
add_subdirectory(tests/install)
