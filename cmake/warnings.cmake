# corvenna_warnings(TARGET): the project's warnings on one of its own targets, errors with
# CORVENNA_WERROR. Set per target, so that nothing the project builds from elsewhere gets them.
function(corvenna_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CORVENNA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # g++ 12 reports a false -Wrestrict inside std::string concatenation at -O3 (GCC bug 105329).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
