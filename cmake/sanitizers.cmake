# OCTA_SANITIZER: the native C++ code built under a sanitizer, for
# tests/sanitizers/run. "address" is AddressSanitizer with
# UndefinedBehaviorSanitizer, "thread" ThreadSanitizer. Only the project's
# C++ is instrumented; the C test tools beside it (an LD_PRELOAD shim, an X
# client) stay plain. The DOS and web builds take no part.
set(OCTA_SANITIZER "" CACHE STRING "Build the native code under a sanitizer: address or thread")
set_property(CACHE OCTA_SANITIZER PROPERTY STRINGS "" address thread)

if(OCTA_SANITIZER STREQUAL "address")
  set(sanitize -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(OCTA_SANITIZER STREQUAL "thread")
  set(sanitize -fsanitize=thread)
elseif(NOT OCTA_SANITIZER STREQUAL "")
  message(FATAL_ERROR "OCTA_SANITIZER is address, thread or empty, not ${OCTA_SANITIZER}")
endif()
if(sanitize)
  if(OCTA_DOS OR OCTA_WEB)
    message(FATAL_ERROR "a sanitizer build is native only: -DOCTA_DOS=OFF -DOCTA_WEB=OFF")
  endif()
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${sanitize};-fno-omit-frame-pointer>")
  string(JOIN " " flags ${sanitize})
  set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} ${flags}")
endif()
