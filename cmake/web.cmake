# The browser build (emcmake; CMakePresets.json's web preset): the same rules and screen, the
# page's canvas as the window (platform/window/web/), and one page that plays it. It makes
# pilework-<version>-web.zip: index.html, pilework.js, pilework.wasm and the four shipped pictures,
# which any static host serves as they are.
#
# One thread, so no host needs to send the headers that shared memory would need: the frame loop
# is put aside at each pause and resumed by the browser's timer or animation frame (ASYNCIFY).
find_package(Threads REQUIRED)
# WebAssembly's 128-bit vectors, which every current browser runs: the compiler vectorises the
# drawing's and the scaler's plain loops with them.
add_compile_options(-msimd128)
add_link_options(-msimd128)
add_subdirectory(platform)
add_subdirectory(platform/window)
add_subdirectory(game)
add_subdirectory(picture)

add_executable(pilework app/main.cpp picture/web/cut_web.cpp picture/play_folder.cpp)
target_link_libraries(pilework PRIVATE pilework_game pilework_window pilework_picture
                      pilework_warnings)
set(web_page_js ${PROJECT_SOURCE_DIR}/platform/window/web/page.js)
target_link_options(pilework PRIVATE
  -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT=1 -sASYNCIFY_IMPORTS=pileworkWaitForFrame
  -sMODULARIZE=1 -sEXPORT_NAME=createPilework -sENVIRONMENT=web
  -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=32MB
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_pileworkCutPicture
  --pre-js ${web_page_js})
set_target_properties(pilework PROPERTIES SUFFIX ".js" LINK_DEPENDS ${web_page_js})

set(web_zip ${PROJECT_BINARY_DIR}/pilework-${PROJECT_VERSION}-web.zip)
set(web_folder ${PROJECT_BINARY_DIR}/web)
set(web_pictures tl.bmp tr.bmp bl.bmp br.bmp)
list(TRANSFORM web_pictures PREPEND ${PROJECT_SOURCE_DIR}/assets/ OUTPUT_VARIABLE picture_paths)
add_custom_command(
  OUTPUT ${web_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${web_folder}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${web_folder}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/web/index.html
          $<TARGET_FILE:pilework> $<TARGET_FILE_DIR:pilework>/pilework.wasm ${picture_paths}
          ${web_folder}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${web_zip}
  COMMAND ${CMAKE_COMMAND} -E chdir ${web_folder} ${CMAKE_COMMAND} -E tar cf ${web_zip}
          --format=zip index.html pilework.js pilework.wasm ${web_pictures}
  DEPENDS pilework ${PROJECT_SOURCE_DIR}/packaging/web/index.html ${picture_paths}
  COMMENT "Packing pilework-${PROJECT_VERSION}-web.zip"
  VERBATIM)
add_custom_target(web-package ALL DEPENDS ${web_zip})

if(PILEWORK_TESTS)
  enable_testing()
  add_subdirectory(tests/web)
endif()
