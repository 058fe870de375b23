# The stored form layouts: each readable .layout is compiled by tools/layoutc into the binary
# form stream and linked as an RCDATA resource named after its form class ("TPROGRESS", ...).
# An OBJECT library, so the resource reaches every program that links it.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QUIVO_LAYOUTC ${CMAKE_SOURCE_DIR}/tools/layoutc/layoutc.py CACHE INTERNAL "")

# quivo_compile_layouts(target LAYOUTS file...): an OBJECT library `target` whose resource
# script links each compiled layout. Tests use it for layouts of their own.
function(quivo_compile_layouts target)
  cmake_parse_arguments(L "" "" "LAYOUTS" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(outputs ${dir}/layouts.rc)
  foreach(layout ${L_LAYOUTS})
    get_filename_component(stem ${layout} NAME_WE)
    list(APPEND outputs ${dir}/${stem}.form)
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${Python3_EXECUTABLE} ${QUIVO_LAYOUTC} --out-dir ${dir} --rc ${dir}/layouts.rc ${L_LAYOUTS}
    DEPENDS ${QUIVO_LAYOUTC} ${L_LAYOUTS}
    COMMENT "Compiling form layouts for ${target}"
    VERBATIM)
  add_library(${target} OBJECT ${dir}/layouts.rc)
  # windres does not see the .form files as dependencies of the script on its own.
  set_source_files_properties(${dir}/layouts.rc PROPERTIES OBJECT_DEPENDS "${outputs}")
endfunction()

quivo_compile_layouts(quivo_layouts LAYOUTS
  ${CMAKE_CURRENT_SOURCE_DIR}/Progress.layout
  ${CMAKE_CURRENT_SOURCE_DIR}/Launcher.layout)
