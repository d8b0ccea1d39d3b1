# Helpers every folder uses to declare its targets the same way.

# Adds every folder below DIR (at any depth) that holds a CMakeLists.txt.
function(velmora_add_all_subdirectories dir)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*/CMakeLists.txt")
  list(SORT lists)
  foreach(list IN LISTS lists)
    get_filename_component(folder "${list}" DIRECTORY)
    add_subdirectory("${folder}")
  endforeach()
endfunction()

# Warnings are errors for our own code (not for generated moc/rcc sources).
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Werror -Wno-error=deprecated-declarations>)
endfunction()

# velmora_library(NAME SOURCES ... [DEPS ...] [QT ...])
#   A static library for one subsystem; headers are included as "folder/file.h"
#   relative to src/.
function(velmora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;QT" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  foreach(q IN LISTS ARG_QT)
    target_link_libraries(${name} PUBLIC Qt6::${q})
  endforeach()
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  velmora_warnings(${name})
endfunction()

# velmora_executable(NAME SOURCES ... [DEPS ...])
#   Every program can answer --version from VELMORA_VERSION.
function(velmora_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_definitions(${name} PRIVATE VELMORA_VERSION="${PROJECT_VERSION}")
  velmora_warnings(${name})
endfunction()

# velmora_test(NAME SOURCES ... [DEPS ...] [LABELS ...] [ENV ...] [TIMEOUT s] [SERIAL])
#   One GoogleTest program registered with CTest. Widget tests run on the
#   offscreen platform unless ENV says otherwise.
function(velmora_test name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELMORA_BINARY_DIR="${PROJECT_BINARY_DIR}"
    VELMORA_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  velmora_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(env QT_QPA_PLATFORM=offscreen ${ARG_ENV})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}"
                       LABELS "${ARG_LABELS}")
  if(ARG_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# velmora_benchmark(NAME SOURCES ... [DEPS ...])
function(velmora_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  velmora_warnings(${name})
endfunction()

# velmora_fuzzer(NAME SOURCES ... [DEPS ...])
function(velmora_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
