# The web page, built by a build of its own with Emscripten's toolchain
# (target "web", part of the default build when Emscripten is installed).
# Its files go to build/web: index.html, dieroll.js, dieroll.wasm.
option(DIEROLL_WEB "Build the web page when Emscripten is installed" ON)
find_program(DIEROLL_EMCMAKE emcmake)
set(DIEROLL_PAGE_DIR ${CMAKE_BINARY_DIR}/web)
set(DIEROLL_WEB_BUILD ${CMAKE_BINARY_DIR}/web-build)
if(DIEROLL_WEB AND DIEROLL_EMCMAKE)
  # Debian's Emscripten finds its JavaScript modules (acorn) there. The
  # build below is a make of its own, not a part of this one's job pool.
  set(emscripten_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs --unset=MAKEFLAGS)
  add_custom_command(OUTPUT ${DIEROLL_WEB_BUILD}/CMakeCache.txt
    COMMAND ${emscripten_env} ${DIEROLL_EMCMAKE} ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${DIEROLL_WEB_BUILD}
      -DCMAKE_BUILD_TYPE=Release -DDIEROLL_PAGE_DIR=${DIEROLL_PAGE_DIR}
    COMMENT "Configuring the web page with Emscripten" VERBATIM)
  add_custom_target(web ALL
    COMMAND ${emscripten_env} ${CMAKE_COMMAND} --build ${DIEROLL_WEB_BUILD}
    DEPENDS ${DIEROLL_WEB_BUILD}/CMakeCache.txt
    COMMENT "Building the web page in ${DIEROLL_PAGE_DIR}" VERBATIM)
  set(DIEROLL_HAVE_WEB ON)
elseif(DIEROLL_WEB)
  set(DIEROLL_WEB_MISSING "Emscripten is not installed (emcmake not found): run tools/install-deps")
else()
  set(DIEROLL_WEB_MISSING "the web page is not built (DIEROLL_WEB=OFF)")
endif()
if(DIEROLL_WEB)
  dieroll_optional("browser page (Emscripten)" "${DIEROLL_HAVE_WEB}" "emscripten and node-acorn")
else()
  message(STATUS "dieroll: browser page (Emscripten): no (DIEROLL_WEB=OFF)")
endif()
