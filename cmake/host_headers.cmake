# Header-only libraries from Debian's include folder for a target of either tree.
# The Windows tree gets an include folder of its own holding links to just these
# folders: adding the whole Linux include folder would pull glibc's headers into
# a Windows build.
function(tavrin_host_headers target)
  if(NOT CMAKE_CROSSCOMPILING)
    return()  # the native compiler finds them where they are
  endif()
  set(folder "${CMAKE_BINARY_DIR}/host_headers")
  file(MAKE_DIRECTORY "${folder}")
  foreach(name IN LISTS ARGN)
    if(NOT EXISTS "${folder}/${name}")
      file(CREATE_LINK "/usr/include/${name}" "${folder}/${name}" SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} SYSTEM PUBLIC "${folder}")
endfunction()
