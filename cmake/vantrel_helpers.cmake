# vantrel_test(NAME [DESKTOP|ALONE] SOURCES... LIBS libs... [HOST hosts...]) : a GoogleTest
# program registered with CTest. With HOST the test runs the whole machine, linked with that
# host (vantrel_link_machine). The shared test helpers of tests/support are on its include path.
# A parameterised test is named by its index or its name generator, never by a dump of its
# parameter, so its name is the same in every build and every run.
#
# A cross build registers its tests only when its emulator (Wine's loader) can start a
# program here: a kernel without 32-bit support cannot start Wine's 32-bit loader, and the
# windows32 tests are then built but not registered (VANTREL_EMULATOR_RUNS is OFF).
set(VANTREL_EMULATOR_RUNS ON)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --version RESULT_VARIABLE emulator_rc
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT emulator_rc STREQUAL "0")
    set(VANTREL_EMULATOR_RUNS OFF)
    message(WARNING "${CMAKE_CROSSCOMPILING_EMULATOR} cannot start here (${emulator_rc}): "
                    "the tests of this build are built but not registered")
  endif()
endif()
# A test's own code is built for a quick compile: the code under test keeps the build's
# optimisation (VANTREL_BUILD_OPT, the -O level of the build type; with the sanitizers, theirs).
# The 64-bit builds compile test code at -O0; a 32-bit build keeps the build's level, since
# x87 arithmetic differs with it. The sanitizer build compiles test code as the plain build
# does, so the same command line meets the compiler cache. Functions stay aligned as the optimised build aligns them: the
# core library's memory maps tag handler addresses in bit 0.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type_upper)
string(REGEX MATCH "-O[0-9sgz]" VANTREL_BUILD_OPT "${CMAKE_CXX_FLAGS_${build_type_upper}}")
set(VANTREL_TEST_OPTIONS -fexceptions)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  list(APPEND VANTREL_TEST_OPTIONS -O0 -falign-functions=16)
endif()

# Each program is one CTest entry, in every build: a process start costs more than most of
# its tests (under the emulator, and for a sanitized process with its leak scan at exit,
# many times more). A program's tests therefore share a process, and each sets up the
# globals it relies on; GoogleTest's own output names a failing case.
function(vantrel_test name)
  cmake_parse_arguments(T "DESKTOP;ALONE" "" "SOURCES;LIBS;LABELS;HOST" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest_main gtest)
  if(T_HOST)
    vantrel_link_machine(${name} HOST ${T_HOST})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  # Under Windows the programs a test starts end with it (one object, built once).
  if(WIN32)
    if(NOT TARGET vantrel_test_children)
      add_library(vantrel_test_children OBJECT ${CMAKE_SOURCE_DIR}/tests/support/children_end_with_test_win32.cpp)
    endif()
    target_link_libraries(${name} PRIVATE vantrel_test_children)
  endif()
  target_compile_options(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${VANTREL_TEST_OPTIONS}>")
  set_target_properties(${name} PROPERTIES VANTREL_TEST_CODE ON)
  # A program's test files compile as one unit: the test framework's headers, the bulk of
  # a small file's compile time, are read once per program. Code under test that a program
  # compiles itself stays in its own units, at the build's optimisation (a resource script
  # is not compiled code: the resource compiler takes -O for its output format).
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE 0)
  foreach(src ${T_SOURCES})
    if(src MATCHES "^\\$<")
      continue()  # objects compiled elsewhere
    endif()
    get_filename_component(src_path ${src} ABSOLUTE)
    if(NOT src_path MATCHES "^${CMAKE_SOURCE_DIR}/tests/" AND src_path MATCHES "\\.(c|cc|cpp|cxx)$")
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
        COMPILE_OPTIONS "${VANTREL_BUILD_OPT};${VANTREL_SANITIZE_OPTIONS}")
    endif()
  endforeach()
  target_compile_definitions(${name} PRIVATE VANTREL_TESTDATA="${VANTREL_TESTDATA}")
  if(NOT VANTREL_EMULATOR_RUNS)
    return()
  endif()
  # DESKTOP: the program's windows must have the front of a Wine desktop, so such programs
  # do not run beside each other on one desktop (one would take the front from another);
  # ALONE: it reads its windows back from the screen, which no other window may cover.
  if(T_ALONE)
    vantrel_desktop_test(${name} ALONE COMMAND ${name})
  elseif(T_DESKTOP)
    vantrel_desktop_test(${name} COMMAND ${name})
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 900)
endfunction()

# vantrel_desktop_test(NAME [ALONE] COMMAND command args...) : a Wine test that needs a
# desktop to itself: the front for its windows, or with ALONE a screen no other window
# covers, or the pointer and the keyboard. With VANTREL_WINE_DESKTOPS (scripts/test.sh sets
# it) each such test takes one of that many desktops of their own while the others run
# beside it (scripts/wine-desktop.sh, ctest --resource-spec-file BUILD/wine-desktops.json);
# without, they take the build's one desktop in turn, an ALONE test with no test beside it.
set(VANTREL_WINE_DESKTOPS 0 CACHE STRING "Wine desktops of their own for the tests that need one (0: the build's one desktop)")
function(vantrel_desktop_test name)
  cmake_parse_arguments(D "ALONE" "" "COMMAND" ${ARGN})
  set(command ${D_COMMAND})
  list(GET command 0 first)
  if(VANTREL_WINE_DESKTOPS GREATER 0)
    if(TARGET ${first})
      list(REMOVE_AT command 0)
      set(command ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${first}> ${command})
    endif()
    add_test(NAME ${name} COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/wine-desktop.sh ${command})
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS desktops:1)
  else()
    add_test(NAME ${name} COMMAND ${command})
    if(D_ALONE)
      set_tests_properties(${name} PROPERTIES RUN_SERIAL ON)
    else()
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine_desktop)
    endif()
  endif()
endfunction()

# vantrel_link_machine(TARGET HOST hosts... [MACHINE library]) : links a program or a test
# to a machine library (vantrel_machine unless named) and the host that defines what the
# machine's host header declares. The machine calls its host and the host calls the
# machine, so the host is taken whole: its object files go into the target ahead of the
# machine library, the machine then finds every host function, and the host finds the
# machine's in the library after it. A host is an object library, or a static library
# whose objects are all taken. The hosts and the machine come in through one interface
# library, TARGET_machine_host, so that they are not the target's own names: CMake puts
# them after the target's own libraries in the order they link each other, and a library
# the target names that a host links is named once.
function(vantrel_link_machine target)
  cmake_parse_arguments(M "" "MACHINE" "HOST" ${ARGN})
  if(NOT M_MACHINE)
    set(M_MACHINE vantrel_machine)
  endif()
  if(NOT M_HOST)
    message(FATAL_ERROR "vantrel_link_machine(${target}): no HOST")
  endif()
  # (An object library's objects go only into a target that links it itself, never
  # through an interface library: both kinds are taken as objects.)
  foreach(host ${M_HOST})
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${host}>)
  endforeach()
  add_library(${target}_machine_host INTERFACE)
  target_link_libraries(${target}_machine_host INTERFACE ${M_HOST} ${M_MACHINE})
  target_link_libraries(${target} PRIVATE ${target}_machine_host)
endfunction()

# vantrel_split_win32(PORTABLE_VAR WIN32_VAR files...) : files ending in _win32.cpp need the
# Windows API; the others are portable, built and tested natively as well.
function(vantrel_split_win32 portable_var win32_var)
  set(portable)
  set(win32)
  foreach(f ${ARGN})
    if(f MATCHES "_win32\\.cpp$")
      list(APPEND win32 ${f})
    else()
      list(APPEND portable ${f})
    endif()
  endforeach()
  set(${portable_var} ${portable} PARENT_SCOPE)
  set(${win32_var} ${win32} PARENT_SCOPE)
endfunction()

# vantrel_stb_include(TARGET) : puts Debian's stb headers (<stb/stb_image.h>) on a target's
# include path. The cross compilers reach them through a folder holding only a link to the
# stb folder, never the whole system folder.
function(vantrel_stb_include target)
  if(CMAKE_CROSSCOMPILING)
    set(folder ${CMAKE_BINARY_DIR}/stb_include)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK /usr/include/stb ${folder}/stb SYMBOLIC)
    target_include_directories(${target} SYSTEM PRIVATE ${folder})
  endif()
endfunction()

# vantrel_check_includes(TARGET ROOT folder SEARCH folders... [SYSTEM headers...]) : before
# TARGET builds, every #include of the files under ROOT is checked: a quoted name must be a
# file under ROOT, beside the including file or in a SEARCH folder; a bracketed name a
# header of the C or C++ standard library or one of SYSTEM. Any other stops the build.
# vantrel_check_includes(TARGET ROOT folder SEARCH folders... GUARD folder OPEN headers...
# [EXEMPT paths...]) : the files under ROOT (but the EXEMPT files and folders, "dir/") may
# include of GUARD only its OPEN headers, as the compiler finds them through SEARCH. A
# TARGET that is no target names a check of its own that every build runs.
set(VANTREL_CHECK_INCLUDES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/vantrel_check_includes.cmake)
function(vantrel_check_includes target)
  cmake_parse_arguments(C "" "ROOT;GUARD" "SEARCH;SYSTEM;OPEN;EXEMPT" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${C_ROOT}/*.h ${C_ROOT}/*.hpp ${C_ROOT}/*.inc
       ${C_ROOT}/*.c ${C_ROOT}/*.cpp)
  string(REPLACE ";" "|" search "${C_SEARCH}")
  string(REPLACE ";" "|" system "${C_SYSTEM}")
  string(REPLACE ";" "|" open "${C_OPEN}")
  string(REPLACE ";" "|" exempt "${C_EXEMPT}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${C_ROOT} -DSEARCH=${search} -DSYSTEM=${system} -DGUARD=${C_GUARD}
            -DOPEN=${open} -DEXEMPT=${exempt} -DSTAMP=${stamp} -P ${VANTREL_CHECK_INCLUDES_SCRIPT}
    DEPENDS ${files} ${VANTREL_CHECK_INCLUDES_SCRIPT}
    COMMENT "Checking the includes of ${C_ROOT}"
    VERBATIM)
  if(TARGET ${target})
    add_custom_target(${target}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)
  else()
    add_custom_target(${target}_includes ALL DEPENDS ${stamp})
  endif()
endfunction()

# vantrel_check_core_includes(TARGET ROOT folder [EXEMPT paths...]) : the files under ROOT
# (but the EXEMPT ones) include of core/ only what the core offers a program: core/core.h,
# core/host.h and core/byte_order.h, found as the front end's compiler finds headers (its
# own folders first, then the core's).
function(vantrel_check_core_includes target)
  cmake_parse_arguments(C "" "ROOT" "EXEMPT" ${ARGN})
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/frontend/*)
  set(folders)
  foreach(entry ${entries})
    if(IS_DIRECTORY ${entry})
      list(APPEND folders ${entry})
    endif()
  endforeach()
  set(core ${CMAKE_SOURCE_DIR}/core)
  vantrel_check_includes(${target} ROOT ${C_ROOT}
    SEARCH ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/frontend ${folders}
           ${core} ${core}/cartridge ${core}/sound_chips ${core}/cpu_68000 ${core}/cpu_z80
    GUARD ${core} OPEN core.h host.h byte_order.h EXEMPT ${C_EXEMPT})
endfunction()

# vantrel_check_layers(TARGET ROOT folder [TOP name]) : before TARGET builds, the folders of
# ROOT are checked to include one another one way only (vantrel_check_layers.cmake): ROOT's
# top level, when it holds sources, is a layer of its own, named TOP (ROOT's own name
# without it), and no folders may include each other, directly or through others.
set(VANTREL_CHECK_LAYERS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/vantrel_check_layers.cmake)
function(vantrel_check_layers target)
  cmake_parse_arguments(C "" "ROOT;TOP" "" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${C_ROOT}/*.h ${C_ROOT}/*.hpp ${C_ROOT}/*.inc ${C_ROOT}/*.cpp)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_layers.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${C_ROOT} -DTOP=${C_TOP} -DSTAMP=${stamp}
            -P ${VANTREL_CHECK_LAYERS_SCRIPT}
    DEPENDS ${files} ${VANTREL_CHECK_LAYERS_SCRIPT}
    COMMENT "Checking the layers of ${C_ROOT}"
    VERBATIM)
  add_custom_target(${target}_layers DEPENDS ${stamp})
  add_dependencies(${target} ${target}_layers)
endfunction()
