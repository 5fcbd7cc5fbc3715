# The browser page, rimview.html: one file that holds its markup, style,
# script and the WebAssembly module, so that it works opened from disk with
# no server and no network. Included by CMakeLists.txt in the Emscripten
# build (cmake/wasm.cmake) only.
add_executable(rimview_module src/web.cc)
target_link_libraries(rimview_module PRIVATE rimview_core rimpass rimdisk_memory)
set_target_properties(rimview_module PROPERTIES SUFFIX .js)
# The module inside the script (SINGLE_FILE: file:// cannot fetch a .wasm),
# made by a factory the page calls; no file system of Emscripten's own, as
# the game lies on the tool's memory disk.
set(RIMWRAP_WEB_EXPORTS
    _web_alloc _web_stage_begin _web_stage_file _web_stage_load _web_message _web_view _web_header _web_cells
    _web_row _web_rows _web_summary _web_column_is_number _web_csv _web_svg _web_ships _web_ship_numbers _web_frame _web_frame_size
    _web_rim _web_labels _web_legend _web_tooltip _web_hit _web_look _web_wrap _web_wrapped_count
    _web_wrapped_name _web_wrapped_data _web_wrapped_size _free _malloc)
list(JOIN RIMWRAP_WEB_EXPORTS "," exports)
target_link_options(
  rimview_module PRIVATE -O2 -sSINGLE_FILE=1 -sMODULARIZE=1 -sEXPORT_NAME=createRimviewModule
  -sENVIRONMENT=web,node -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0 -sEXPORTED_FUNCTIONS=${exports}
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8,HEAPU8,HEAPF64,HEAP32)
# Debian's emcc runs its JavaScript optimizer under node, which finds its
# modules there.
set_property(TARGET rimview_module PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")

find_program(RIMWRAP_NODE NAMES node nodejs REQUIRED)
set(page_sources ${PROJECT_SOURCE_DIR}/web/rimview.html ${PROJECT_SOURCE_DIR}/web/rimview.css
                 ${PROJECT_SOURCE_DIR}/web/rimview.js)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/rimview.html
  COMMAND ${RIMWRAP_NODE} ${PROJECT_SOURCE_DIR}/web/assemble.cjs ${page_sources} $<TARGET_FILE:rimview_module>
          ${PROJECT_BINARY_DIR}/rimview.html
  DEPENDS ${page_sources} ${PROJECT_SOURCE_DIR}/web/assemble.cjs rimview_module
  COMMENT "Putting rimview.html together"
  VERBATIM)
add_custom_target(page ALL DEPENDS ${PROJECT_BINARY_DIR}/rimview.html)
