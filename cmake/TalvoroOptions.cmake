# Compiler settings shared by every target of the project.
add_library(talvoro_options INTERFACE)
target_compile_options(talvoro_options INTERFACE -Wall -Wextra)
target_include_directories(talvoro_options INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
# wxWidgets' flags define _FILE_OFFSET_BITS and _REENTRANT (-pthread); glibc's
# headers read both, so a precompiled header made without them is silently
# skipped by every target that gets them through a library. Giving them to
# every target keeps one header valid for all (off_t is 64 bits on this
# platform either way, and every program here is threaded).
target_compile_definitions(talvoro_options INTERFACE _FILE_OFFSET_BITS=64)
target_compile_options(talvoro_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-pthread>)

# Debug builds take the formatting engine from the shared fmt library
# (cmake/fmt_instances.h) instead of compiling it into every source that logs.
# A precompiled header must come first in a source, so the targets that use
# one get the header through it (talvoro_add_shared_pch) and every other C++
# source on the command line. The JSON library's value, reader and writer are
# likewise compiled once (cmake/json_instances.h) for the targets that use the
# precompiled headers holding that library.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(TALVORO_FMT_INSTANCES ${CMAKE_SOURCE_DIR}/cmake/fmt_instances.h)
  set(TALVORO_JSON_INSTANCES ${CMAKE_SOURCE_DIR}/cmake/json_instances.h)
  # fmt's headers read FMT_SHARED, which its package gives only the targets
  # that link it: given to all, one precompiled header stays valid for all.
  target_compile_definitions(talvoro_options INTERFACE FMT_SHARED)
  set(_without_pch "$<AND:$<STREQUAL:$<TARGET_PROPERTY:PRECOMPILE_HEADERS>,>,$<STREQUAL:$<TARGET_PROPERTY:PRECOMPILE_HEADERS_REUSE_FROM>,>>")
  target_compile_options(talvoro_options INTERFACE
    "$<$<AND:$<COMPILE_LANGUAGE:CXX>,${_without_pch}>:-include${TALVORO_FMT_INSTANCES}>")
else()
  set(TALVORO_FMT_INSTANCES)
  set(TALVORO_JSON_INSTANCES)
endif()

if(TALVORO_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # Unoptimised with line tables only: the sanitizer build is compiled far
  # more often than its tests run long, and line numbers are all its reports use.
  target_compile_options(talvoro_options INTERFACE ${_san} "$<$<CONFIG:Debug>:-O0;-g1>")
  target_link_options(talvoro_options INTERFACE ${_san})
endif()

# Test and benchmark code itself, and the local service the tests talk to, are
# compiled with AddressSanitizer alone and without its checks of local
# variables: the undefined-behaviour checks cost a quarter of every test
# file's compile time and the stack checks another tenth, and both guard the
# tests' own arithmetic and locals, while the code under test keeps all of
# them. Every heap access of test code is still checked, through a call
# rather than inlined checks, which compile faster. Programs still link both
# runtimes through talvoro_options.
add_library(talvoro_test_code INTERFACE)
if(TALVORO_SANITIZE)
  target_compile_options(talvoro_test_code INTERFACE -fno-sanitize=undefined -fno-sanitize-address-use-after-scope
    --param=asan-stack=0 --param=asan-instrumentation-with-call-threshold=0)
endif()

# The test build links the project's libraries as shared ones: every test
# program then holds only its own code instead of a copy of every archive it
# uses. All code is compiled position-independent (one precompiled header fits
# every target) and programs are linked without PIE, which spares the
# sanitizers' relocations.
if(TALVORO_SHARED_LIBS)
  target_compile_options(talvoro_options INTERFACE -fPIC)
  target_link_options(talvoro_options INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  # LLVM's linker links the test build's programs and libraries in about a
  # third of the system linker's CPU time.
  find_program(TALVORO_LLD ld.lld)
  if(TALVORO_LLD)
    target_link_options(talvoro_options INTERFACE -fuse-ld=lld)
  endif()
endif()

# A batched build includes each source the way a header is included, so GCC
# takes a class a source defines for one from a header and warns when it holds
# a type local to that source; in a source file that is sound.
if(TALVORO_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(talvoro_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# The program as it ships (every build but the test one, whose libraries are
# shared): symbols hidden unless a module exports them, no library kept that
# nothing uses, and relative relocations packed (glibc 2.36 reads them), so
# the dynamic loader has less to read and write before the program runs.
if(NOT TALVORO_SHARED_LIBS AND NOT TALVORO_SANITIZE)
  set(CMAKE_CXX_VISIBILITY_PRESET hidden)
  set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(talvoro_options INTERFACE -Wl,--as-needed -Wl,-z,pack-relative-relocs)
  # Each function and object in a section of its own, and the linker keeps
  # only those something reaches: a batch of sources linked for one of its
  # functions no longer brings the rest of the batch's code into the program.
  target_compile_options(talvoro_options INTERFACE -ffunction-sections -fdata-sections)
  target_link_options(talvoro_options INTERFACE -Wl,--gc-sections)
endif()
