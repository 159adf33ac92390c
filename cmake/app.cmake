# The desktop executable: GTK 3 + WebKitGTK 4.1 around kestrion_core, with the interface build
# packed into it.
if(NOT KESTRION_BUILD_APP)
  return()
endif()

add_executable(kestrion_embed_assets tools/embed_assets.cpp)
target_link_libraries(kestrion_embed_assets PRIVATE PkgConfig::BROTLI)

if(KESTRION_BUILD_UI)
  find_program(NPM_PROGRAM npm REQUIRED)
  file(GLOB_RECURSE KESTRION_UI_INPUTS CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/ui/src/* ${CMAKE_SOURCE_DIR}/ui/public/*)
  list(FILTER KESTRION_UI_INPUTS EXCLUDE REGEX "\\.test\\.tsx?$")
  set(KESTRION_UI_STAMP ${CMAKE_BINARY_DIR}/ui-dist.stamp)
  add_custom_command(OUTPUT ${KESTRION_UI_STAMP}
    COMMAND ${NPM_PROGRAM} run --silent build
    COMMAND ${CMAKE_COMMAND} -E touch ${KESTRION_UI_STAMP}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui
    DEPENDS ${KESTRION_UI_INPUTS} ${CMAKE_SOURCE_DIR}/ui/index.html ${CMAKE_SOURCE_DIR}/ui/package.json
      ${CMAKE_SOURCE_DIR}/ui/vite.config.ts ${CMAKE_SOURCE_DIR}/ui/tsconfig.json
    COMMENT "Building the interface (vite)"
    VERBATIM)
  set(KESTRION_UI_DIST ${CMAKE_SOURCE_DIR}/ui/dist)
  set(KESTRION_UI_DEPENDS ${KESTRION_UI_STAMP})
else()
  # Without the interface build the app still starts, on a one-page stand-in.
  set(KESTRION_UI_DIST ${CMAKE_SOURCE_DIR}/src/app/fallback)
  file(GLOB KESTRION_UI_DEPENDS CONFIGURE_DEPENDS ${KESTRION_UI_DIST}/*)
endif()

set(KESTRION_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
add_custom_command(OUTPUT ${KESTRION_ASSETS_CPP}
  COMMAND kestrion_embed_assets ${KESTRION_UI_DIST} ${KESTRION_ASSETS_CPP}
  DEPENDS kestrion_embed_assets ${KESTRION_UI_DEPENDS}
  COMMENT "Embedding the interface files"
  VERBATIM)
add_library(kestrion_assets STATIC ${KESTRION_ASSETS_CPP})
target_link_libraries(kestrion_assets PUBLIC kestrion_deps)

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

file(GLOB KESTRION_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/*.cpp)
add_executable(kestrion ${KESTRION_APP_SOURCES})
# WebKit and GTK first: the loader looks every symbol up through the libraries in the order the
# executable names them, and theirs are most of what start-up binds. Named after the core's
# libraries (git, archive, OpenSSL and what they pull in), every lookup first went past those, about
# 20 ms of each start.
target_link_libraries(kestrion PRIVATE PkgConfig::WEBKIT PkgConfig::GTK3 kestrion_core kestrion_assets)

# The web-process extension the app points WebKit at: it lives in its own folder beside the
# executable, since WebKit loads every library in that folder.
pkg_check_modules(WEBKIT_WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(kestrion-web-process MODULE ${CMAKE_SOURCE_DIR}/src/app/web_process/memory_release.cpp)
target_link_libraries(kestrion-web-process PRIVATE PkgConfig::WEBKIT_WEB_EXTENSION ${CMAKE_DL_LIBS})
set_target_properties(kestrion-web-process PROPERTIES
  PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web-process CXX_VISIBILITY_PRESET hidden)
add_dependencies(kestrion kestrion-web-process)

# The bare WebKitGTK window the start-up benchmark compares against.
add_executable(kestrion-baseline ${CMAKE_SOURCE_DIR}/bench/startup/baseline/baseline.cpp)
target_link_libraries(kestrion-baseline PRIVATE PkgConfig::GTK3 PkgConfig::WEBKIT)
target_include_directories(kestrion-baseline PRIVATE ${CMAKE_SOURCE_DIR}/src)
