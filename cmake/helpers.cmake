# Sources of a library are every .cpp under its folders, so adding a file needs no CMake edit.
function(files_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# One GoogleTest binary per library, registered with CTest as SHARDS runs of the binary (default 1),
# each running its share of the tests in one process (GoogleTest's sharding). A test binary links the
# whole sanitised application, and starting one takes about a second (the sanitisers register and,
# at exit, scan hundreds of megabytes of their own data): a process per test spent most of the
# suite's time starting processes. PREFIX (default: the binary's name and a dot) begins each run's
# name, so that one library's tests can be picked with `ctest -R`; run the binary itself with
# --gtest_filter for single tests.
function(files_test name)
  cmake_parse_arguments(T "" "PREFIX;SHARDS" "DIRS;LIBS" ${ARGN})
  if(NOT FILES_TESTS)
    return()
  endif()
  set(srcs)
  foreach(dir IN LISTS T_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(prefix "${name}.")
  if(T_PREFIX)
    set(prefix "${T_PREFIX}")
  endif()
  set(shards 1)
  if(T_SHARDS)
    set(shards ${T_SHARDS})
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR shown "${index} + 1")
    set(test_name "${prefix}tests-${shown}-of-${shards}")
    add_test(NAME ${test_name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${test_name} PROPERTIES TIMEOUT 900
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")
  endforeach()
endfunction()

# Compiles text files into the program as byte arrays: `symbol` becomes an
# `extern const std::string_view symbol` defined in the generated source.
function(files_embed target symbol file)
  set(gen "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${gen}"
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${gen} -DSYMBOL=${symbol} -P ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS "${file}" "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    VERBATIM)
  target_sources(${target} PRIVATE "${gen}")
endfunction()

# Fails the configuration when a source under one of DIRS includes a header under one of
# FORBIDDEN (folder prefixes as written in #include "..."). The core is tested without a window,
# so it must never reach the toolkit or the app's widgets.
function(files_forbid_includes)
  cmake_parse_arguments(F "" "" "DIRS;FORBIDDEN" ${ARGN})
  set(offences)
  foreach(dir IN LISTS F_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
         "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.hpp")
    foreach(source IN LISTS found)
      file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line IN LISTS includes)
        foreach(prefix IN LISTS F_FORBIDDEN)
          if(line MATCHES "\"${prefix}")
            file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${source}")
            list(APPEND offences "${shown}: ${line}")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  if(offences)
    list(JOIN offences "\n  " listed)
    message(FATAL_ERROR "The core must not include UI headers:\n  ${listed}")
  endif()
endfunction()
