# The project's own targets are built with the compilers' common warnings, and
# a warning fails the build (cmake --compile-no-warning-as-error lifts that for
# a local experiment). It comes after GoogleTest, whose sources are not ours;
# third-party headers come in as system headers (GoogleTest's and the imported
# targets' by their own definition, the cross trees' through host_headers.cmake),
# so only our code is held to it. Resource scripts take no such options.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra>")
set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
