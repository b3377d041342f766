# corvenna_library(NAME sources...): one static library of the core (everything but the front
# ends), its headers reached from src/ as "folder/file.h". The fuzz build adds its coverage
# options to every library listed in the global property CORVENNA_CORE_LIBRARIES.
function(corvenna_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  corvenna_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY CORVENNA_CORE_LIBRARIES ${name})
endfunction()
