# Every shell script of bench/ and scripts/ passes shellcheck, following what each one sources
# (-x), with the tree's root as the folder its source directives name files from.
# Run as: cmake -DSOURCE_DIR=<repo> -P check_shell.cmake
cmake_minimum_required(VERSION 3.25)

find_program(shellcheck shellcheck)
if(NOT shellcheck)
  message(FATAL_ERROR "shellcheck is not installed (scripts/setup.sh --test installs it)")
endif()
file(GLOB scripts RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/bench/*.sh ${SOURCE_DIR}/scripts/*.sh)
list(SORT scripts)
execute_process(COMMAND ${shellcheck} -x ${scripts} WORKING_DIRECTORY ${SOURCE_DIR}
                RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "shellcheck found the faults above")
endif()
list(LENGTH scripts count)
message(STATUS "${count} scripts pass shellcheck")
