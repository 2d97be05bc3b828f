# Fails when a file of the rules includes SDL or a header outside the C++ library and the
# platform's own SDL-free headers. Run as: cmake -DSOURCE_DIR=<repo> -P check_seam.cmake
file(GLOB rules "${SOURCE_DIR}/game/*.h" "${SOURCE_DIR}/game/*.cpp")
set(bad "")
foreach(file IN LISTS rules)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "SDL" OR line MATCHES "platform/(window/|keys\\.h|frame_buffer\\.h|mouse_state\\.h|key_buffer\\.h)"
       OR line MATCHES "<(unistd|pthread|signal|sys/[a-z_]+)\\.h>")
      string(APPEND bad "  ${file}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "The rules reach past the platform's headers:\n${bad}")
endif()
