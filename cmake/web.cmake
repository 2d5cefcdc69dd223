# web.cmake -- what a build for web browsers (Emscripten, see scripts/build-web.sh) takes
# from elsewhere: the bitmaps and the soundtrack that the generators made in a native
# build, and the link options of the page's module.
set(KV_HOST_DATA_DIR "" CACHE PATH
    "A native build folder whose generators made bitmaps/ and datas/kv2005-4.ogg")
file(GLOB host_bitmaps ${KV_HOST_DATA_DIR}/bitmaps/*.bmp)
if(NOT host_bitmaps OR NOT EXISTS ${KV_HOST_DATA_DIR}/datas/kv2005-4.ogg)
  message(FATAL_ERROR "KV_HOST_DATA_DIR (${KV_HOST_DATA_DIR}) holds no bitmaps or no "
                      "soundtrack: build the targets bitmaps and soundtrack natively first")
endif()
set_property(GLOBAL PROPERTY KV_BITMAP_DIR ${KV_HOST_DATA_DIR}/bitmaps)
set_property(GLOBAL PROPERTY KV_BITMAP_FILES ${host_bitmaps})
configure_file(${KV_HOST_DATA_DIR}/datas/kv2005-4.ogg ${CMAKE_BINARY_DIR}/datas/kv2005-4.ogg
               COPYONLY)
set_property(GLOBAL PROPERTY KV_SOUNDTRACK_FILE ${CMAKE_BINARY_DIR}/datas/kv2005-4.ogg)

# The page's module has one thread: threads in the browser need cross-origin isolation,
# which a plain static server does not give. Nothing links -pthread.
add_library(Threads::Threads INTERFACE IMPORTED)

# GL 1.x is our subset over WebGL 2 (gl1/), linked in by render/.
add_library(OpenGL::GL INTERFACE IMPORTED)
