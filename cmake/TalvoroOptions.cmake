# Compiler settings shared by every target of the project.
add_library(talvoro_options INTERFACE)
target_compile_options(talvoro_options INTERFACE -Wall -Wextra)
target_include_directories(talvoro_options INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)

if(TALVORO_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(talvoro_options INTERFACE ${_san} $<$<CONFIG:Debug>:-O1>)
  target_link_options(talvoro_options INTERFACE ${_san})
endif()
