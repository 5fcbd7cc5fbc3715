# The browser page, rimview.html: one file that holds its markup, style,
# script and the WebAssembly module, so that it works opened from disk with
# no server and no network. Included by CMakeLists.txt in the Emscripten
# build (cmake/wasm.cmake) only.
set(web_module_source ${PROJECT_SOURCE_DIR}/web/web.cc)
add_executable(rimview_module ${web_module_source})
target_link_libraries(rimview_module PRIVATE rimview_files rimpass rimdisk_memory)
set_target_properties(rimview_module PROPERTIES SUFFIX .js)
# The functions the page may call are the ones web.cc marks
# EMSCRIPTEN_KEEPALIVE, read from it here: the one list of them is the
# source itself. A change of it configures again.
file(STRINGS ${web_module_source} web_keepalive REGEX "^EMSCRIPTEN_KEEPALIVE ")
set(RIMWRAP_WEB_EXPORTS _free _malloc)
foreach(line IN LISTS web_keepalive)
  if(NOT line MATCHES "[ *](web_[a-z0-9_]+)\\(")
    message(FATAL_ERROR "web.cc: no function name in: ${line}")
  endif()
  list(APPEND RIMWRAP_WEB_EXPORTS _${CMAKE_MATCH_1})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${web_module_source})
list(JOIN RIMWRAP_WEB_EXPORTS "," exports)
# The module inside the script (SINGLE_FILE: file:// cannot fetch a .wasm),
# made by a factory the page calls; no file system of Emscripten's own, as
# the game lies on the tool's memory disk.
target_link_options(
  rimview_module PRIVATE -O2 -sSINGLE_FILE=1 -sMODULARIZE=1 -sEXPORT_NAME=createRimviewModule
  -sENVIRONMENT=web,node -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0 -sEXPORTED_FUNCTIONS=${exports}
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8,HEAPU8,HEAPF64,HEAP32)
# Debian's emcc runs its JavaScript optimizer under node, which finds its
# modules there.
set_property(TARGET rimview_module PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")

# The page's script: modules of one job each, joined by assemble.cjs in
# this order (each may use those before it).
set(page_scripts
    sha256 zip module names files stamp state check fields downloads layout draw table follow pointer keys view main)
list(TRANSFORM page_scripts PREPEND ${PROJECT_SOURCE_DIR}/web/page/)
list(TRANSFORM page_scripts APPEND .js)
find_program(RIMWRAP_NODE NAMES node nodejs REQUIRED)
set(page_sources ${PROJECT_SOURCE_DIR}/web/rimview.html ${PROJECT_SOURCE_DIR}/web/rimview.css)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/rimview.html
  COMMAND ${RIMWRAP_NODE} ${PROJECT_SOURCE_DIR}/web/assemble.cjs ${page_sources} $<TARGET_FILE:rimview_module>
          ${PROJECT_BINARY_DIR}/rimview.html ${page_scripts}
  DEPENDS ${page_sources} ${page_scripts} ${PROJECT_SOURCE_DIR}/web/assemble.cjs rimview_module
  COMMENT "Putting rimview.html together"
  VERBATIM)
add_custom_target(page ALL DEPENDS ${PROJECT_BINARY_DIR}/rimview.html)
