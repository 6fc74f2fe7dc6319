# What the window tests share: the tools they drive the program with, and one way to
# register them. Included by each window test's file (and by the folder's glob, which
# the guard makes harmless).
include_guard(GLOBAL)
find_program(GUI_XVFB Xvfb)
find_program(GUI_XDOTOOL xdotool)
find_program(GUI_BASH bash)
find_program(GUI_IMPORT import)
find_program(GUI_COMPARE compare)
find_program(GUI_CONVERT convert)
find_program(GUI_IDENTIFY identify)
find_package(Python3 COMPONENTS Interpreter)
if(GUI_XVFB AND GUI_XDOTOOL AND GUI_BASH AND GUI_IMPORT AND GUI_COMPARE AND GUI_CONVERT AND GUI_IDENTIFY
   AND Python3_FOUND)
  set(GUI_TOOLS_FOUND ON)
else()
  set(GUI_TOOLS_FOUND OFF)
  message(STATUS "Window tests disabled: they need Xvfb, xdotool, bash, ImageMagick and Python 3")
endif()

# brindlecast_window_test(NAME SECONDS SCRIPT ARG...):
# each test starts its own X server and its own copy of the program, but they are
# run one at a time with nothing else beside them: software OpenGL, the emulation and
# the pointer's pauses are all timing, and a machine busy with the other tests (or
# with two window tests) would make their waits the longest part of the run. SECONDS
# is CTest's limit; the script's own limit (a minute shorter) reports first.
function(brindlecast_window_test name seconds)
  add_test(NAME ${name} COMMAND ${GUI_BASH} ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT ${seconds} RUN_SERIAL TRUE)
  if(NOT GUI_TOOLS_FOUND)
    set_tests_properties(${name} PROPERTIES DISABLED ON)
  endif()
endfunction()
