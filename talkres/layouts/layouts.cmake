# The screen layout templates of talkres: gen_layouts.py turns the layout
# tables into a resource script in the build folder, which becomes talkres's
# own resource section (RT_DIALOG only). Sets TALKRES_LAYOUTS_RC.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_layouts_dir ${CMAKE_CURRENT_SOURCE_DIR}/layouts)
set(_layout_tables ${_layouts_dir}/dialpad.layout ${_layouts_dir}/call.layout ${_layouts_dir}/popups.layout)
set(TALKRES_LAYOUTS_RC ${CMAKE_CURRENT_BINARY_DIR}/talkres_layouts.rc)
add_custom_command(OUTPUT ${TALKRES_LAYOUTS_RC}
  COMMAND Python3::Interpreter ${_layouts_dir}/gen_layouts.py --out ${TALKRES_LAYOUTS_RC} ${_layout_tables}
  DEPENDS ${_layouts_dir}/gen_layouts.py ${_layout_tables}
  COMMENT "Generating talkres's layout templates"
  VERBATIM)

device_test(talkres_layouts_tests LABEL talkres
  SOURCES ${_layouts_dir}/tests/layouts_test.cpp ${_layouts_dir}/tests/layoutcheck.cpp
  LINK coredll handsetdevice)
if(NOT DEVICE_M32_ONLY)
  add_dependencies(talkres_layouts_tests talkres)
endif()
