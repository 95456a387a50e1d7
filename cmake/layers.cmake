# One static library per source folder, linking only downwards.
#   ov_add_layer(<folder> [TARGET <name>] DEPS <targets...> [QT <qt targets...>]
#                [GUI_SOURCES <files...>] [GUI_DEPS <targets...>])
# The folder's *.cpp files make ov_<folder> (or the TARGET name, for a sub-folder such as
# platform/gui -> ov_platform_gui); the files named in GUI_SOURCES (dialogs and other widgets of
# a lower layer) make <target>_gui, so the layer itself stays headless.
# The targets whose sources use widgets, and so take the widgets' precompiled headers.
set(OV_GUI_TARGETS ov_platform_gui ov_platform_dbgui ov_platform_report ov_framework ov_app ov_testsupport_gui)

# Precompiles cmake/pch/<kind>.h for target's sources (core, gui, test, testgui).
function(ov_precompile target kind)
  if(OV_PCH)
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/${kind}.h)
  endif()
endfunction()

# gui when any of the names is a GUI target or Qt's widgets, else core.
function(ov_pch_kind out)
  set(kind core)
  foreach(name ${ARGN})
    if(name IN_LIST OV_GUI_TARGETS OR name STREQUAL Qt6::Widgets)
      set(kind gui)
    endif()
  endforeach()
  set(${out} ${kind} PARENT_SCOPE)
endfunction()

function(ov_add_layer folder)
  cmake_parse_arguments(L "" "TARGET" "DEPS;QT;GUI_SOURCES;GUI_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(gui_srcs "")
  foreach(f ${L_GUI_SOURCES})
    list(APPEND gui_srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  if(gui_srcs)
    list(REMOVE_ITEM srcs ${gui_srcs})
  endif()
  set(target ov_${folder})
  if(L_TARGET)
    set(target ${L_TARGET})
  endif()
  list(FILTER srcs INCLUDE REGEX "\\.cpp$|\\.h$")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${FIREBIRD_INCLUDE_DIR})
    target_link_libraries(${target} PUBLIC ${L_DEPS} Qt6::Core ${L_QT})
    ov_pch_kind(kind ${L_DEPS} ${L_QT})
    ov_precompile(${target} ${kind})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src ${FIREBIRD_INCLUDE_DIR})
    target_link_libraries(${target} INTERFACE ${L_DEPS} Qt6::Core ${L_QT})
  endif()
  if(gui_srcs)
    add_library(${target}_gui STATIC ${gui_srcs})
    target_link_libraries(${target}_gui PUBLIC ${target} Qt6::Widgets ${L_GUI_DEPS})
    ov_precompile(${target}_gui gui)
  endif()
endfunction()

# One GoogleTest executable per test folder: every *.cpp of the folder. SUPPORT names the test
# support library that brings main (ov_testsupport by default; GUI suites use ov_testsupport_gui).
function(ov_add_test_suite folder)
  cmake_parse_arguments(T "" "SUPPORT" "DEPS" ${ARGN})
  if(NOT T_SUPPORT)
    set(T_SUPPORT ov_testsupport)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(target tests_${folder})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${T_DEPS} ${T_SUPPORT} GTest::gtest GTest::gmock)
  ov_pch_kind(kind ${T_DEPS} ${T_SUPPORT})
  if(kind STREQUAL gui)
    ov_precompile(${target} testgui)
  else()
    ov_precompile(${target} test)
  endif()
  # The GUI suites run in a new order each time (their main prints the seed that repeats it): a
  # test that leans on what another one left behind fails there.
  set(arguments --gtest_brief=1)
  if(T_SUPPORT STREQUAL ov_testsupport_gui)
    list(APPEND arguments --gtest_shuffle)
  endif()
  add_test(NAME ${folder} COMMAND ${target} ${arguments})
  set(environment "QT_QPA_PLATFORM=offscreen;OV_DB_DIR=${PROJECT_SOURCE_DIR}/db;OV_TEST_ARTIFACTS=${PROJECT_BINARY_DIR}/test-artifacts")
  if(OV_SANITIZE)
    # Thread-local data is not scanned: the leak checker's walk over glibc's dynamic TLS
    # crashes on threads the Firebird client leaves behind.
    list(APPEND environment "LSAN_OPTIONS=use_tls=0:suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp")
    # Undefined behaviour fails the suite instead of being printed and passed over.
    list(APPEND environment "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  endif()
  set_tests_properties(${folder} PROPERTIES
    ENVIRONMENT "${environment}"
    FIXTURES_REQUIRED machine_firebird
    TIMEOUT 900)
endfunction()
