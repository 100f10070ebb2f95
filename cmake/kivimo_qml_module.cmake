# SPDX-License-Identifier: MIT
# One static library that is one QML module, named after its URI:
#   kivimo_add_qml_module(<target> URI Kivimo.Name [IMPORTS <uri>...]
#                         SOURCES <file>... [QML_FILES <file>...])
# makes <target> with the alias Kivimo::Name, its qmldir and type files under
# qml/Kivimo/Name of the build tree, and its resources on the engine's default
# import path, so no program has to add one. Its plugin is <target>plugin.
function(kivimo_add_qml_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "URI" "IMPORTS;SOURCES;QML_FILES")
  if(NOT arg_URI MATCHES "^Kivimo\\.[A-Za-z]+$" OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kivimo_add_qml_module(${target}): needs URI Kivimo.<Name>; left over: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  string(REPLACE "." "::" alias "${arg_URI}")
  string(REPLACE "." "/" path "${arg_URI}")
  set(imports)
  if(arg_IMPORTS)
    set(imports IMPORTS ${arg_IMPORTS})
  endif()
  set(qml_files)
  if(arg_QML_FILES)
    set(qml_files QML_FILES ${arg_QML_FILES})
  endif()
  qt_add_library(${target} STATIC)
  add_library(${alias} ALIAS ${target})
  qt_add_qml_module(${target}
    URI ${arg_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt-project.org/imports
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${path}
    ${imports}
    SOURCES ${arg_SOURCES}
    ${qml_files}
  )
  # Every include path starts at src/.
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()
