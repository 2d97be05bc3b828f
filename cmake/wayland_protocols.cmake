# The client code of Wayland protocols beyond the core, made at build time by wayland-scanner from
# the descriptions that wayland-protocols installs (never kept in the tree).
# pilework_wayland_protocols(TARGET stable/viewporter/viewporter ...) makes a static library
# TARGET of the protocols' code, whose users include "NAME-client-protocol.h".
find_package(PkgConfig REQUIRED)
pkg_check_modules(WaylandClient REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(PILEWORK_WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(PILEWORK_WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT PILEWORK_WAYLAND_PROTOCOLS_DIR OR NOT PILEWORK_WAYLAND_SCANNER)
  message(FATAL_ERROR "wayland-protocols and wayland-scanner are missing: run scripts/setup.sh")
endif()
enable_language(C)

function(pilework_wayland_protocols target)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(sources)
  foreach(protocol ${ARGN})
    get_filename_component(name ${protocol} NAME)
    set(description ${PILEWORK_WAYLAND_PROTOCOLS_DIR}/${protocol}.xml)
    set(header ${folder}/${name}-client-protocol.h)
    set(code ${folder}/${name}-protocol.c)
    add_custom_command(OUTPUT ${header} ${code}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                       COMMAND ${PILEWORK_WAYLAND_SCANNER} client-header ${description} ${header}
                       COMMAND ${PILEWORK_WAYLAND_SCANNER} private-code ${description} ${code}
                       DEPENDS ${description} VERBATIM)
    list(APPEND sources ${header} ${code})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${folder})
  target_link_libraries(${target} PUBLIC PkgConfig::WaylandClient)
endfunction()
