# Compiler settings shared by every target of the project.
add_library(talvoro_options INTERFACE)
target_compile_options(talvoro_options INTERFACE -Wall -Wextra)
target_include_directories(talvoro_options INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)

if(TALVORO_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # Unoptimised with line tables only: the sanitizer build is compiled far
  # more often than its tests run long, and line numbers are all its reports use.
  target_compile_options(talvoro_options INTERFACE ${_san} "$<$<CONFIG:Debug>:-O0;-g1>")
  target_link_options(talvoro_options INTERFACE ${_san})
endif()
