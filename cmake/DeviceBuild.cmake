# Building device modules, programs and their tests.
#
# device_module(<target> OUTPUT <file name> [DEVICE] SOURCES ... [EXPORTS <list>]
#               [LINK ...] [RC <script>])
#   A shared library under its device file name (coredll.dll, talkres.dll).
#   Hidden visibility, an export list (one symbol a line), -Bsymbolic and
#   -fno-gnu-unique, so nothing else leaks out, FreeLibrary really unloads and
#   two modules may export the same name. DEVICE marks the pack's own device
#   code: built without exceptions and RTTI and, in the 32-bit build, compiled
#   for -m32 so its record layout assertions are evaluated.
# device_objects(<target> [DEVICE] SOURCES ... [INCLUDES ...])
#   An object library of a module's sources, compiled as the module's own
#   sources are, for sources that the module and the tests that compile
#   internal functions in share: each is listed and compiled once. The module
#   and the tests name it in LINK. In the 32-bit build a DEVICE one is
#   compiled for -m32 with the device flags, as the module would be.
# device_program(<target> OUTPUT <file name> [DEVICE] SOURCES ... [LINK ...])
#   A device program: the platform supplies main() and calls its WinMain.
# device_test(<target> LABEL <module> SOURCES ... [LINK ...])
#   A GoogleTest program, run by CTest, labelled by module.

set(DEVICE_INCLUDE_DIR ${CMAKE_SOURCE_DIR}/platform/include)
# Unwind tables stay on without exceptions: a stopped thread ends by a forced
# unwind (pthread_exit) that passes through the device frames.
set(DEVICE_CODE_FLAGS -fno-exceptions -fno-rtti -funwind-tables)

function(_device_export_list target list)
  file(STRINGS ${list} symbols REGEX "^[A-Za-z_]")
  # C names one a line; C++ patterns (with ::) of the platform's own
  # workstation services go into an extern "C++" block.
  set(script "{\n  global:\n")
  set(cxx "")
  foreach(sym ${symbols})
    string(STRIP "${sym}" sym)
    if(sym MATCHES "::")
      string(APPEND cxx "      ${sym};\n")
    else()
      string(APPEND script "    ${sym};\n")
    endif()
  endforeach()
  if(cxx)
    string(APPEND script "    extern \"C++\" {\n${cxx}    };\n")
  endif()
  string(APPEND script "  local: *;\n};\n")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.version)
  file(WRITE ${out} "${script}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  target_link_options(${target} PRIVATE "LINKER:--version-script=${out}")
endfunction()

# The 32-bit build of a DEVICE target: its sources as an object library
# compiled for -m32 with the device flags, so their layout assertions are
# evaluated; nothing is linked.
function(_device_m32_objects target sources includes)
  add_library(${target} OBJECT ${sources})
  target_include_directories(${target} PRIVATE ${DEVICE_INCLUDE_DIR} ${includes})
  target_compile_options(${target} PRIVATE -m32 ${DEVICE_CODE_FLAGS})
endfunction()

# How a module's own sources are compiled: hidden visibility, no GNU-unique
# symbols (clang never makes them and does not know the flag) and, for the
# pack's device code, the device flags.
function(_device_module_compile target device)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  if(device)
    target_compile_options(${target} PRIVATE ${DEVICE_CODE_FLAGS})
  endif()
endfunction()

function(device_module target)
  cmake_parse_arguments(M "DEVICE" "OUTPUT;EXPORTS;RC" "SOURCES;LINK;INCLUDES" ${ARGN})
  if(DEVICE_M32_ONLY)
    if(M_DEVICE)
      _device_m32_objects(${target} "${M_SOURCES}" "${M_INCLUDES}")
    endif()
    return()
  endif()
  add_library(${target} SHARED ${M_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME ${M_OUTPUT}
    BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  _device_module_compile(${target} "${M_DEVICE}")
  target_include_directories(${target} PUBLIC ${DEVICE_INCLUDE_DIR} PRIVATE ${M_INCLUDES})
  target_link_options(${target} PRIVATE "LINKER:-Bsymbolic" "LINKER:--no-undefined")
  if(M_EXPORTS)
    _device_export_list(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${M_EXPORTS})
  endif()
  if(M_LINK)
    target_link_libraries(${target} PRIVATE ${M_LINK})
  endif()
  if(M_RC)
    device_resources(${target} ${M_RC})
  endif()
endfunction()

function(device_objects target)
  cmake_parse_arguments(O "DEVICE" "" "SOURCES;INCLUDES" ${ARGN})
  if(DEVICE_M32_ONLY)
    if(O_DEVICE)
      _device_m32_objects(${target} "${O_SOURCES}" "${O_INCLUDES}")
    endif()
    return()
  endif()
  add_library(${target} OBJECT ${O_SOURCES})
  _device_module_compile(${target} "${O_DEVICE}")
  target_include_directories(${target} PRIVATE ${DEVICE_INCLUDE_DIR} ${O_INCLUDES})
endfunction()

function(device_program target)
  cmake_parse_arguments(P "DEVICE" "OUTPUT;RC" "SOURCES;LINK;INCLUDES" ${ARGN})
  if(DEVICE_M32_ONLY)
    if(P_DEVICE)
      _device_m32_objects(${target} "${P_SOURCES}" "${P_INCLUDES}")
    endif()
    return()
  endif()
  add_executable(${target} ${P_SOURCES})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${P_OUTPUT} SUFFIX ""
    BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  target_include_directories(${target} PRIVATE ${DEVICE_INCLUDE_DIR} ${P_INCLUDES})
  if(P_DEVICE)
    target_compile_options(${target} PRIVATE ${DEVICE_CODE_FLAGS})
  endif()
  target_link_libraries(${target} PRIVATE wince_main coredll ${P_LINK})
  if(P_RC)
    device_resources(${target} ${P_RC})
  endif()
endfunction()

# Compiles a resource script with llvm-rc and embeds the .res into the module
# as its section .wince_rsrc, which the platform's resource loader reads from
# the module's file. The .res is pulled in by a top-level asm statement in a
# generated C++ source, so it builds with the module's own compiler and flags
# (programs and libraries alike). The files beside the script (icons,
# bitmaps, headers) are its dependencies: Ninja does not scan .rc includes.
# The script's path follows "--": llvm-rc takes its options with either
# prefix, so an absolute path such as /check/... would otherwise be read as
# its /C switch.
find_program(LLVM_RC NAMES llvm-rc-14 llvm-rc)
find_program(CLANG_FOR_RC NAMES clang-14 clang)
function(device_resources target rc)
  if(DEVICE_M32_ONLY)
    return()
  endif()
  get_filename_component(rc_abs ${rc} ABSOLUTE)
  get_filename_component(rc_name ${rc} NAME_WE)
  get_filename_component(rc_dir ${rc_abs} DIRECTORY)
  file(GLOB rc_deps CONFIGURE_DEPENDS ${rc_dir}/*.ico ${rc_dir}/*.bmp ${rc_dir}/*.cur ${rc_dir}/*.h)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${target}_${rc_name}.res)
  add_custom_command(OUTPUT ${res}
    COMMAND ${LLVM_RC} /nologo /I ${DEVICE_INCLUDE_DIR} /I ${CMAKE_CURRENT_SOURCE_DIR} /FO ${res} -- ${rc_abs}
    DEPENDS ${rc_abs} ${rc_deps}
    IMPLICIT_DEPENDS C ${rc_abs}
    COMMENT "Compiling resources ${rc}"
    VERBATIM)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}_${rc_name}_res.cpp)
  file(WRITE ${src}
    "// Generated: embeds ${rc_name}.res as the section .wince_rsrc.\n"
    "__asm__(\".pushsection .wince_rsrc,\\\"\\\",@progbits\\n\"\n"
    "        \".incbin \\\"${res}\\\"\\n\"\n"
    "        \".popsection\");\n")
  set_source_files_properties(${src} PROPERTIES OBJECT_DEPENDS ${res})
  target_sources(${target} PRIVATE ${src})
endfunction()

function(device_test target)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LINK" ${ARGN})
  if(DEVICE_M32_ONLY)
    return()
  endif()
  add_executable(${target} ${T_SOURCES})
  target_include_directories(${target} PRIVATE ${DEVICE_INCLUDE_DIR} ${CMAKE_SOURCE_DIR}/platform)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main testsupport ${T_LINK})
  set_target_properties(${target} PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "HANDSET_BIN=${CMAKE_BINARY_DIR}/bin"
    DISCOVERY_TIMEOUT 30)
endfunction()

# device_mui(<module target> <langid> <script>)
#   The module's localized resource module: the script compiled into
#   build/bin/<module file>.<langid>.mui (talkres.dll.0409.mui), a plain .res
#   file that FindResourceW and LoadStringW consult before the module's own
#   section. <langid> is four hex digits (0409).
function(device_mui target lang rc)
  if(DEVICE_M32_ONLY)
    return()
  endif()
  get_target_property(file_name ${target} OUTPUT_NAME)
  if(NOT file_name)
    set(file_name ${target})
  endif()
  get_filename_component(rc_abs ${rc} ABSOLUTE)
  get_filename_component(rc_dir ${rc_abs} DIRECTORY)
  file(GLOB rc_deps CONFIGURE_DEPENDS ${rc_dir}/*.ico ${rc_dir}/*.bmp ${rc_dir}/*.cur ${rc_dir}/*.h)
  set(mui ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${file_name}.${lang}.mui)
  add_custom_command(OUTPUT ${mui}
    COMMAND ${LLVM_RC} /nologo /I ${DEVICE_INCLUDE_DIR} /I ${CMAKE_CURRENT_SOURCE_DIR} /FO ${mui} -- ${rc_abs}
    DEPENDS ${rc_abs} ${rc_deps}
    COMMENT "Compiling localized resources ${rc}"
    VERBATIM)
  add_custom_target(${target}_mui_${lang} DEPENDS ${mui})
  add_dependencies(${target} ${target}_mui_${lang})
endfunction()
