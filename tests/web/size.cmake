# The program's download: the zip's pilework.js and pilework.wasm, gzip-compressed as a web
# server sends them, must stay within LIMIT_KB. (One gzip stream of both, as a .tar.gz, which
# is within a few hundred bytes of the two compressed apart.)
# Run as: cmake -DFOLDER=<unpacked page> -DOUT=<scratch file> -DLIMIT_KB=400 -P size.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${OUT} pilework.js pilework.wasm
                WORKING_DIRECTORY ${FOLDER} COMMAND_ERROR_IS_FATAL ANY)
file(SIZE ${OUT} bytes)
math(EXPR kb "(${bytes} + 1023) / 1024")
message(STATUS "pilework.js + pilework.wasm: ${kb} KB gzip-compressed (limit ${LIMIT_KB} KB)")
if(kb GREATER LIMIT_KB)
  message(FATAL_ERROR "The page's program is ${kb} KB gzip-compressed, over ${LIMIT_KB} KB")
endif()
