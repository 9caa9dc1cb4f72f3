# The native program of a Release build is compiled and linked the way
# Debian builds its packages: with the flags dpkg-buildflags gives for its
# hardening features (fortified functions, the stack protector, format
# checks, full RELRO with bind-now), and no others of dpkg's (its
# optimisation and debug flags are the build type's business). Debug and
# sanitizer builds go without: fortifying needs the optimiser, and the
# sanitizers check more than it does.
option(OCTA_DEBIAN_HARDENING "Harden a Release build of octa as Debian hardens its packages" ON)

# octa_debian_hardening(<compile options var> <link options var>): the flags
# that hardening=+all adds to what hardening=-all gives.
function(octa_debian_hardening compile link)
  find_program(OCTA_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    foreach(features +all -all)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=${features}
                ${OCTA_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags${features} UNIX_COMMAND "${flags}")
    endforeach()
    list(REMOVE_ITEM flags+all ${flags-all})
    set(${kind} ${flags+all})
  endforeach()
  set(${compile} ${CPPFLAGS} ${CXXFLAGS} PARENT_SCOPE)
  set(${link} ${LDFLAGS} PARENT_SCOPE)
endfunction()

if(OCTA_DEBIAN_HARDENING AND CMAKE_BUILD_TYPE STREQUAL "Release" AND OCTA_SANITIZER STREQUAL "" AND TARGET octa)
  octa_debian_hardening(OCTA_HARDENING_COMPILE OCTA_HARDENING_LINK)
  message(STATUS "octa hardened with ${OCTA_HARDENING_COMPILE} ${OCTA_HARDENING_LINK}")
  # Every library of the program, the system's own too.
  foreach(target octa octa_cli octa_terminal octa_window octa_files octa_runner octa_probes octa_system
                 octa_vga_model)
    target_compile_options(${target} PRIVATE ${OCTA_HARDENING_COMPILE})
  endforeach()
  target_link_options(octa PRIVATE ${OCTA_HARDENING_LINK})
endif()
