# Tests driven by a Python script on the Linux side. The interpreter is named by
# its path: CTest starts a target, even an imported one, under the tree's
# emulator (Wine in the Windows tree), which drops a Linux program's exit code.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(tavrin_add_script_test name script)
  add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${script} ${ARGN})
endfunction()
