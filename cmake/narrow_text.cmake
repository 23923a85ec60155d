# Sources are UTF-8; every narrow string literal is compiled to code page 936.
# clang cannot do that (it knows only UTF-8), so its builds, the fuzzers, keep
# UTF-8 literals and compare texts with literals compiled the same way.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-finput-charset=UTF-8 -fexec-charset=CP936)
endif()
