# Helpers shared by every folder's CMakeLists.txt.

# kobre_core_library(NAME DEPS ... EXCLUDE ...): a library of the portable core
# made of every .cpp in the calling folder but the EXCLUDEd ones. Core files are compiled with common/Forbidden.h
# included first, which turns direct use of the C library's I/O, environment and
# process calls into compile errors: the core reaches the outside only through
# the interfaces in platform/.
function(kobre_core_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PKGS;EXTRA_DIRS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file ${ARG_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  foreach(dir ${ARG_EXTRA_DIRS})
    file(GLOB more CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND srcs ${more})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/common/Forbidden.h)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_PKGS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_PKGS})
  endif()
endfunction()

# kobre_codec_library(NAME SOURCES ... PKGS ...): core code that needs one of
# the large codec libraries (FFmpeg's decoders, FluidSynth). Position
# independent, because the kobre program gets it through a module it loads
# when first needed (modules/); the tests and the other programs link it.
function(kobre_codec_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PKGS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/common/Forbidden.h)
  # The libraries' headers stay inside: those who link this need only its
  # own headers, which name no library type.
  target_link_libraries(${name} PRIVATE ${ARG_PKGS})
endfunction()

# kobre_test(NAME DEPS ...): one GoogleTest program from every .cpp in the
# calling folder, registered with ctest case by case.
function(kobre_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  # The codecs linked in: tests call them in process, not through modules.
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kobre_codecs_linked GTest::gtest GTest::gtest_main
                                        GTest::gmock)
  target_compile_definitions(${name} PRIVATE KOBRE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy")
endfunction()

# kobre_fuzzer(NAME SOURCE DEPS ... CORPUS DIR): a libFuzzer target when
# KOBRE_FUZZ is on; otherwise a replay program (the same entry point driven by a
# small main) so that every build replays the seed corpus as a ctest case.
function(kobre_fuzzer name source)
  cmake_parse_arguments(ARG "" "CORPUS" "DEPS" ${ARGN})
  if(KOBRE_FUZZ)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(runner $<TARGET_FILE:${name}> -runs=0)
  else()
    add_executable(${name} ${source} ${PROJECT_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp)
    set(runner $<TARGET_FILE:${name}>)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kobre_codecs_linked)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_CORPUS)
    add_test(NAME fuzz_replay.${name} COMMAND ${runner} ${ARG_CORPUS})
  endif()
endfunction()
