# quivo_appres: the launcher's icon, manifest and version information, compiled from app.rc.in.
# An OBJECT library, so the linker keeps the resources although no code refers to them.
# The icon is drawn at build time by tools/iconart/make_icon.py; nothing binary is checked in.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QUIVO_APPRES_DIR ${CMAKE_CURRENT_BINARY_DIR}/appres)
set(QUIVO_APP_ICON ${QUIVO_APPRES_DIR}/launcher.ico)
set(QUIVO_APP_MANIFEST ${QUIVO_APPRES_DIR}/launcher.manifest)
set(QUIVO_ICON_SCRIPT ${CMAKE_SOURCE_DIR}/tools/iconart/make_icon.py)

add_custom_command(
  OUTPUT ${QUIVO_APP_ICON}
  COMMAND ${Python3_EXECUTABLE} ${QUIVO_ICON_SCRIPT} ${QUIVO_APP_ICON}
  DEPENDS ${QUIVO_ICON_SCRIPT}
  COMMENT "Drawing the launcher icon"
  VERBATIM)

# The common controls dependency must name the architecture of the executable it is linked into.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(QUIVO_MANIFEST_ARCH amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  set(QUIVO_MANIFEST_ARCH x86)
else()
  message(FATAL_ERROR "No manifest architecture for processor '${CMAKE_SYSTEM_PROCESSOR}'")
endif()

# Four-part version numbers, as the manifest and the version resource want them.
set(QUIVO_FILE_VERSION_DOTTED
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(QUIVO_FILE_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")

# The comments of the manifest are for us, not for the loader: they and the indentation are
# dropped from the copy linked into the stub, which every reader downloads.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/manifest/launcher.manifest.in manifest_text)
string(CONFIGURE "${manifest_text}" manifest_text @ONLY)
string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" manifest_text "${manifest_text}")
string(REGEX REPLACE "[ \t\r\n]+" " " manifest_text "${manifest_text}")
string(REPLACE "> <" "><" manifest_text "${manifest_text}")
file(CONFIGURE OUTPUT ${QUIVO_APP_MANIFEST} CONTENT "${manifest_text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/manifest/launcher.manifest.in)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/app.rc.in ${QUIVO_APPRES_DIR}/app.rc @ONLY)

# Listing the icon as a source makes the build draw it before windres reads it.
add_library(quivo_appres OBJECT ${QUIVO_APPRES_DIR}/app.rc ${QUIVO_APP_ICON})
# The script names its resources by the identifiers of resources/AppResourceIds.h.
target_include_directories(quivo_appres PRIVATE ${QUIVO_PROJECT_INCLUDES})
set_source_files_properties(${QUIVO_APPRES_DIR}/app.rc PROPERTIES
  OBJECT_DEPENDS "${QUIVO_APP_ICON};${QUIVO_APP_MANIFEST}")
