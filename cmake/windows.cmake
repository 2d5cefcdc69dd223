# windows.cmake -- what a Windows build (cross-built with mingw-w64-x86_64.cmake, see
# scripts/build-windows.sh) takes from elsewhere: the resource compiler, the bitmaps
# and the soundtrack that the generators made in a native build, and GoogleTest built
# from Debian's sources for the tests that run under Wine.
enable_language(RC)

set(KV_HOST_DATA_DIR "" CACHE PATH
    "A native build folder whose generators made bitmaps/ and datas/kv2005-4.ogg")
file(GLOB host_bitmaps ${KV_HOST_DATA_DIR}/bitmaps/*.bmp)
if(NOT EXISTS ${KV_HOST_DATA_DIR}/bitmaps/bitmaps.rc OR NOT EXISTS ${KV_HOST_DATA_DIR}/datas/kv2005-4.ogg)
  message(FATAL_ERROR "KV_HOST_DATA_DIR (${KV_HOST_DATA_DIR}) holds no bitmaps or no "
                      "soundtrack: build the targets bitmaps and soundtrack natively first")
endif()
set_property(GLOBAL PROPERTY KV_BITMAP_DIR ${KV_HOST_DATA_DIR}/bitmaps)
set_property(GLOBAL PROPERTY KV_BITMAP_FILES ${host_bitmaps})
# The generator's own list of its pictures as RT_BITMAP resources.
set_property(GLOBAL PROPERTY KV_BITMAP_RESOURCE_SCRIPT ${KV_HOST_DATA_DIR}/bitmaps/bitmaps.rc)
# The show runs from the build folder, where it finds its music.
configure_file(${KV_HOST_DATA_DIR}/datas/kv2005-4.ogg ${CMAKE_BINARY_DIR}/datas/kv2005-4.ogg
               COPYONLY)
set_property(GLOBAL PROPERTY KV_SOUNDTRACK_FILE ${CMAKE_BINARY_DIR}/datas/kv2005-4.ogg)

option(KV_WINDOWS_TESTS "Build the Windows tests (run under Wine)" ON)
if(KV_WINDOWS_TESTS)
  set(KV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian's googletest)")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  # Its build names its targets GTest::gtest_main and so on, as the installed package does.
  add_subdirectory(${KV_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
