# What `cmake --install` lays out for the desktop program (the folders are cmake/install_dirs.cmake's), and the
# Debian package CPack makes of the same install:
#
#   cmake --install build --prefix <prefix>
#   cpack --config build/CPackConfig.cmake -G DEB -B <folder>
#
# A package meant for others is built with -DOMBRIX_BUNDLE=deb, so that its updates come from the package
# manager rather than the program's own feed.
if(NOT TARGET ombrix)
  return()
endif()

# This version's release day, carried by the AppStream release and the package's changelog.
set(OMBRIX_RELEASE_DATE "2026-12-28")
set(OMBRIX_PACKAGE_MAINTAINER "Ombrix developers <packages@ombrix.app>" CACHE STRING
    "The Maintainer field of the Debian package: a name and an address")

set(desktop_in ${PROJECT_SOURCE_DIR}/resources/desktop)
set(desktop_out ${PROJECT_BINARY_DIR}/desktop)

install(TARGETS ombrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A module that WebKit loads, not a library to link against: no executable bit, as Debian's policy has it.
install(TARGETS ombrix-page-channel LIBRARY DESTINATION ${OMBRIX_INSTALL_MODULEDIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(FILES ${desktop_in}/app.ombrix.desktop.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${desktop_in}/app.ombrix.desktop.metainfo.xml.in ${desktop_out}/app.ombrix.desktop.metainfo.xml
               @ONLY)
install(FILES ${desktop_out}/app.ombrix.desktop.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The app icon in the hicolor theme: the chrome's own picture, and bitmaps of it at the sizes desktops ask for.
find_program(OMBRIX_RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_svg ${PROJECT_SOURCE_DIR}/ui/public/icon.svg)
set(icon_sizes 16 22 24 32 48 64 128 256 512)
set(icon_files "")
foreach(size IN LISTS icon_sizes)
  set(png ${desktop_out}/icons/${size}x${size}/app.ombrix.desktop.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${desktop_out}/icons/${size}x${size}
    COMMAND ${OMBRIX_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_svg}
    DEPENDS ${icon_svg} VERBATIM)
  list(APPEND icon_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME app.ombrix.desktop.svg)

# What every Debian package carries in its documentation folder: the copyright and, for a package made by its
# own authors, the changelog, compressed as dpkg would.
execute_process(COMMAND date -u -R -d "${OMBRIX_RELEASE_DATE}" OUTPUT_VARIABLE OMBRIX_RELEASE_DAY
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${desktop_in}/changelog.in ${desktop_out}/changelog @ONLY)
add_custom_command(OUTPUT ${desktop_out}/changelog.gz
  COMMAND gzip -9 -n -c ${desktop_out}/changelog > ${desktop_out}/changelog.gz
  DEPENDS ${desktop_out}/changelog)
add_custom_target(ombrix_desktop_files ALL DEPENDS ${icon_files} ${desktop_out}/changelog.gz)
install(FILES ${desktop_in}/copyright ${desktop_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ombrix)
set(CPACK_PACKAGE_VENDOR Ombrix)
set(CPACK_PACKAGE_CONTACT "${OMBRIX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "web apps you work in, gathered in one window")
set(CPACK_PACKAGE_DESCRIPTION "Ombrix gathers the web apps you work in, such as mail, chat, calendars, boards
and AI assistants, in one window. Each service runs in a web view of its own,
with its own browser profile, beside a sidebar of services grouped into
workspaces.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://ombrix.app/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program and its module link, as dpkg-shlibdeps finds their packages and versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The updater loads libcurl with its first fetch instead of linking it, so dpkg-shlibdeps cannot see it; the
# protocol lists it sets came with 7.85.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
set(CPACK_OMBRIX_BUNDLE "${OMBRIX_BUNDLE}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_check.cmake)
include(CPack)
