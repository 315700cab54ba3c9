# qv_add_test(NAME SOURCES <files> [LIBS <targets>] [GUI])
# One QtTest executable registered with CTest. GUI tests link the widget library and run offscreen.
function(qv_add_test name)
  cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE qvtestsupport Qt6::Test ${T_LIBS})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE qvui)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "LANG=${QV_TEST_LOCALE}" "LC_ALL=${QV_TEST_LOCALE}"
          "QT_QUICK_BACKEND=software" "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
          "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
          "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# Every tests/<area>/tst_*.cpp becomes a test of its own, unless the area has its own CMakeLists.txt.
function(qv_add_area_tests area)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/tst_*.cpp)
  set(gui_areas widgets page scenes app)
  foreach(src IN LISTS sources)
    get_filename_component(base ${src} NAME_WE)
    if(area IN_LIST gui_areas)
      qv_add_test(${base} SOURCES ${src} GUI)
    else()
      qv_add_test(${base} SOURCES ${src})
    endif()
  endforeach()
endfunction()
