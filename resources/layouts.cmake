# The stored form layouts: each readable .layout is compiled by tools/layoutc into the binary
# form stream and linked as an RCDATA resource named after its form class ("TPROGRESS", ...).
# An OBJECT library, so the resource reaches every program that links it.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QUIVO_LAYOUTS
  ${CMAKE_CURRENT_SOURCE_DIR}/Progress.layout
  ${CMAKE_CURRENT_SOURCE_DIR}/Launcher.layout)
set(QUIVO_LAYOUTC ${CMAKE_SOURCE_DIR}/tools/layoutc/layoutc.py)
set(layout_dir ${CMAKE_CURRENT_BINARY_DIR}/layouts)

set(layout_outputs ${layout_dir}/layouts.rc)
foreach(layout ${QUIVO_LAYOUTS})
  get_filename_component(stem ${layout} NAME_WE)
  list(APPEND layout_outputs ${layout_dir}/${stem}.form)
endforeach()

add_custom_command(
  OUTPUT ${layout_outputs}
  COMMAND Python3::Interpreter ${QUIVO_LAYOUTC} --out-dir ${layout_dir} --rc ${layout_dir}/layouts.rc ${QUIVO_LAYOUTS}
  DEPENDS ${QUIVO_LAYOUTC} ${QUIVO_LAYOUTS}
  COMMENT "Compiling form layouts"
  VERBATIM)

add_library(quivo_layouts OBJECT ${layout_dir}/layouts.rc)
# windres does not see the .form files as dependencies of the script on its own.
set_source_files_properties(${layout_dir}/layouts.rc PROPERTIES OBJECT_DEPENDS "${layout_outputs}")
