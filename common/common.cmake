# The sources that talkres and CallPrefsPlus both build: each module compiles
# them into an object library of its own (device_objects), with this folder
# on its include path.
set(COMMON_UI_DIR ${CMAKE_SOURCE_DIR}/common)
set(COMMON_UI_SOURCES ${COMMON_UI_DIR}/largebutton.cpp ${COMMON_UI_DIR}/vscroll.cpp)
