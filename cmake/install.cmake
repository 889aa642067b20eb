# What `cmake --install` puts on the machine and what `cpack -G DEB` packs:
# the program, its manual page, a desktop entry, the icon and the licence.
include(GNUInstallDirs)

# The icon is drawn with the program's frame dumps, so it needs libpng.
find_package(PNG QUIET)
if(PNG_FOUND)
  # The icon is a frame of the program's own run, at a seed and a frame where
  # the die shows three faces, cut out and scaled to the usual hicolor sizes.
  set(dieroll_icon_sizes 16 22 24 32 48 64 128 256)
  set(dieroll_icon_dir ${CMAKE_BINARY_DIR}/icons)
  set(dieroll_icon_frames ${CMAKE_BINARY_DIR}/icon-frames)
  set(dieroll_icon_files)
  foreach(size ${dieroll_icon_sizes})
    list(APPEND dieroll_icon_files ${dieroll_icon_dir}/${size}x${size}/apps/dieroll.png)
  endforeach()
  add_executable(make_icon tools/icon/make_icon.cpp)
  target_link_libraries(make_icon PRIVATE PNG::PNG)
  add_custom_command(
    OUTPUT ${dieroll_icon_files}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dieroll_icon_frames}
    COMMAND $<TARGET_FILE:dieroll> --display=none --seed=3 --press-after=108 --dump=${dieroll_icon_frames} 24
    COMMAND $<TARGET_FILE:make_icon> ${dieroll_icon_frames}/frame-000108.png ${dieroll_icon_dir} ${dieroll_icon_sizes}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dieroll_icon_frames}
    DEPENDS dieroll make_icon
    COMMENT "Drawing the icon with the program itself"
    VERBATIM)
  add_custom_target(dieroll_icon ALL DEPENDS ${dieroll_icon_files})
else()
  message(STATUS "dieroll: icon: no (install libpng-dev to draw it)")
endif()

# The manual page, from the tables --help shows.
add_executable(make_manual tools/manual/make_manual.cpp)
target_link_libraries(make_manual PRIVATE dieroll_platform)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/dieroll.6
  COMMAND $<TARGET_FILE:make_manual> ${PROJECT_VERSION} ${CMAKE_BINARY_DIR}/dieroll.6
  DEPENDS make_manual
  COMMENT "Writing the manual page dieroll(6)"
  VERBATIM)
add_custom_target(dieroll_manual ALL DEPENDS ${CMAKE_BINARY_DIR}/dieroll.6)

install(TARGETS dieroll RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/dieroll.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES data/dieroll.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
if(PNG_FOUND)
  install(DIRECTORY ${dieroll_icon_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()
install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME dieroll)
set(CPACK_PACKAGE_VENDOR "Dieroll authors")
set(CPACK_PACKAGE_CONTACT "Dieroll authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "a die thrown onto a floor again and again, as an early-1990s PC demo")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A faithful rebuild of an early-1990s PC demo: a die thrown onto a floor, flat-shaded, with "
  "its shadow, in the VGA 320 x 240 mode, shown in a window, in a terminal or recorded as a GIF.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# dpkg-shlibdeps names the runtime packages of the libraries the program
# was linked with (SDL2, libpng, giflib), as this Debian release calls them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
