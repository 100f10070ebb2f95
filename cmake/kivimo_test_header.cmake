# SPDX-License-Identifier: MIT
# Every test program parses GoogleTest and the same Qt headers in each of its
# files. The test support precompiles them once; each program under
# <directory> (and its subdirectories) that links the support reuses that
# header rather than building its own:
#   kivimo_share_test_header(<directory>)
function(kivimo_share_test_header directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE" AND "Kivimo::TestSupport" IN_LIST links)
      target_precompile_headers(${target} REUSE_FROM kivimo_test_support)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    kivimo_share_test_header(${subdirectory})
  endforeach()
endfunction()
