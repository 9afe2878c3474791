# Fuzz targets of the resource parsers. With FUZZ=ON (the fuzz preset, clang)
# each is a libFuzzer program, <name>_fuzz; every build also makes
# <name>_replay, which runs the same entry point over the committed corpus as
# an ordinary test.
#   cmake --preset fuzz && cmake --build build/fuzz
#   build/fuzz/bin/dlgtemplate_fuzz platform/coredll/fuzz/corpus/dlgtemplate

function(parser_fuzz name)
  if(DEVICE_M32_ONLY)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
  set(sources ${dir}/${name}_fuzz.cpp ${ARGN})
  add_executable(${name}_replay ${sources} ${dir}/replay_main.cpp)
  target_include_directories(${name}_replay PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${name}_corpus COMMAND ${name}_replay ${dir}/corpus/${name})
  set_tests_properties(${name}_corpus PROPERTIES LABELS coredll)
  if(FUZZ)
    add_executable(${name}_fuzz ${sources})
    target_include_directories(${name}_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  endif()
endfunction()

parser_fuzz(resfile ${CMAKE_CURRENT_SOURCE_DIR}/resources/resfile.cpp)
parser_fuzz(dlgtemplate ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/dlgtemplate.cpp ${CMAKE_CURRENT_SOURCE_DIR}/resources/resfile.cpp)
