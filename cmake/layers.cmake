# Include views: the layering of the source tree, kept by the build.
#
# A target does not see the tree itself. It sees a folder of its own in the
# build, include/<target>, made of links to just the parts of the tree it
# may use, at the same paths ("display/vga.h", "frontend/runner/..."). A
# file that includes a header of a layer above its own, or beside it, does
# not compile: the header is not there.
#
# From the bottom up:
#   the system      app, display, geometry, model, raster; it reaches the
#                   hardware only through display/vga.h
#   the adapter     platform/native, the model behind display/vga.h (and
#                   the span writer's masks, raster/span_masks.h)
#   the runner      frontend/runner, the demo run on the adapter, which
#                   every front end builds on, the web page's too
#   front ends      frontend/terminal, frontend/window, frontend/files, and
#                   web/: each sees the adapter, the runner and itself
#   the command     frontend/cli, which sees every native front end
#   tests, benchmarks   the whole tree
set(OCTA_SYSTEM_VIEW app display geometry model raster)
# The adapter sees the span writer's masks too: its access log finds the
# spans by them.
set(OCTA_ADAPTER_VIEW display/vga.h raster/span_masks.h platform/native)
set(OCTA_RUNNER_VIEW ${OCTA_ADAPTER_VIEW} frontend/runner)

# octa_include_view(<target> <PRIVATE|PUBLIC|INTERFACE> <part>...): the
# target's include folder, holding links to the given files and folders of
# the source tree. A part inside another that is given is covered by it.
function(octa_include_view target scope)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  set(parts ${ARGN})
  list(REMOVE_DUPLICATES parts)
  set(linked)
  foreach(part ${parts})
    set(covered FALSE)
    foreach(other ${parts})
      string(FIND "${part}" "${other}/" at)
      if(at EQUAL 0)
        set(covered TRUE)
      endif()
    endforeach()
    if(covered)
      continue()
    endif()
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${part})
      message(FATAL_ERROR "include view of ${target}: no ${part} in the source tree")
    endif()
    get_filename_component(parent ${root}/${part} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${part} ${root}/${part} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()
