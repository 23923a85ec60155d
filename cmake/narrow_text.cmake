# Sources are UTF-8; every narrow string literal is compiled to code page 936.
add_compile_options(-finput-charset=UTF-8 -fexec-charset=CP936)
