# The code the fuzz targets run, shared by the libFuzzer build (fuzz/) and the corpus replay
# test (tests/reliability/).
include_guard(GLOBAL)

add_library(corvenna_fuzz_harness STATIC
  ${CMAKE_CURRENT_LIST_DIR}/harness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/convert_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sheet_targets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/part_targets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zip_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forces_rows_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zip_bytes.cpp)
target_include_directories(corvenna_fuzz_harness PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(corvenna_fuzz_harness PUBLIC corvenna_core PRIVATE pugixml::pugixml)
corvenna_warnings(corvenna_fuzz_harness)

# Runs a target on inputs without libFuzzer: fuzz_replay TARGET FILE_OR_FOLDER...
add_executable(fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/replay.cpp)
target_link_libraries(fuzz_replay PRIVATE corvenna_fuzz_harness)
corvenna_warnings(fuzz_replay)
