# Runs the picture generator into OUT and compares each piece picture with the shipped one in
# ASSETS, byte for byte.
# Run as: cmake -DGENERATOR=<make_pictures> -DASSETS=<assets> -DOUT=<folder> -P check_generator.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${GENERATOR}" "${OUT}" COMMAND_ERROR_IS_FATAL ANY)
foreach(name IN ITEMS bl.bmp br.bmp tl.bmp tr.bmp)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/${name}" "${ASSETS}/${name}"
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "The generator's ${name} differs from assets/${name}")
  endif()
endforeach()
