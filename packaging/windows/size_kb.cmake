# Writes the installed size in KiB of the staged files, as an NSIS define, for the installed
# programs list.
file(GLOB files ${STAGE}/*)
set(bytes 0)
foreach(file IN LISTS files)
  file(SIZE ${file} size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
math(EXPR kib "(${bytes} + 1023) / 1024")
file(WRITE ${OUT} "!define SIZE_KB ${kib}\n")
