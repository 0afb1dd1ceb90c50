# Lazily linked libraries: a heavy library that only some requests or commands
# use (cairo and pango for PDFs, libvips for images, libcurl for outgoing
# calls) is not loaded when the process starts, but on the first call of one
# of its functions. Every process of the application (the launcher, the
# migrations, the server, each command) is this one executable, so whatever it
# links normally, each of them loads at every start.
#
# A module declares such a library among its LAZY_DEPS instead of its DEPS:
#
#   pkg_check_modules(TARVELO_VIPS REQUIRED IMPORTED_TARGET vips-cpp)
#   tarvelo_module(companies SOURCES ... DEPS tarvelo_core LAZY_DEPS PkgConfig::TARVELO_VIPS)
#
# The code includes the library's headers and calls it as usual. What it may
# not do: use the library's data objects (global variables; a C++ class whose
# virtual functions are all defined in the library) -- the link then fails
# with "undefined reference"; use a function in place of the variable, or link
# that library normally (DEPS) and accept its start-up cost. A library that
# turns out to be missing when first called ends the process with a message
# naming it. Check with /proc/<pid>/maps that the library stays unmapped
# (bench/startup_bench prints the count of each process).
#
# For each library the build generates one stub per exported function
# (stubs.cmake) and links those instead of the library; bind.c opens the
# library on first use. Off (normal linking) on other processors than x86-64,
# or with -DTARVELO_LAZY_LIBRARIES=OFF.
option(TARVELO_LAZY_LIBRARIES "Load the modules' LAZY_DEPS on first use" ON)
set(TARVELO_LAZY_ACTIVE OFF)
if(TARVELO_LAZY_LIBRARIES AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(TARVELO_LAZY_ACTIVE ON)
  enable_language(ASM)
  set(TARVELO_LAZY_DIR ${CMAKE_CURRENT_LIST_DIR}/lazy_library)
  add_library(tarvelo_lazy_bind STATIC ${TARVELO_LAZY_DIR}/bind.c)
  target_link_libraries(tarvelo_lazy_bind PUBLIC ${CMAKE_DL_LIBS} Threads::Threads)
endif()

# tarvelo_lazy_stubs(<library file> <output variable>): the stub library of one
# shared library, made once per library name.
function(tarvelo_lazy_stubs library out)
  get_filename_component(file_name ${library} NAME)
  string(REGEX REPLACE "^lib|\\.so.*$" "" base ${file_name})
  string(MAKE_C_IDENTIFIER ${base} id)
  set(target tarvelo_lazy_${id})
  if(NOT TARGET ${target})
    set(source ${CMAKE_BINARY_DIR}/lazy/${id}.S)
    add_custom_command(OUTPUT ${source}
      COMMAND ${CMAKE_COMMAND} -DLIBRARY=${library} -DOUTPUT=${source}
              -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP} -P ${TARVELO_LAZY_DIR}/stubs.cmake
      DEPENDS ${library} ${TARVELO_LAZY_DIR}/stubs.cmake
      COMMENT "Stubs for lazily linked ${file_name}"
      VERBATIM)
    add_library(${target} STATIC ${source})
    target_link_libraries(${target} PUBLIC tarvelo_lazy_bind)
  endif()
  set(${out} ${target} PARENT_SCOPE)
endfunction()

# tarvelo_lazy_link(<target> <PUBLIC|PRIVATE|INTERFACE> <imported target>...):
# the compile settings of each imported target (a pkg_check_modules
# IMPORTED_TARGET, or a find_package() target such as CURL::libcurl), and stubs
# in place of its shared libraries.
function(tarvelo_lazy_link target scope)
  foreach(dependency IN LISTS ARGN)
    if(NOT TARVELO_LAZY_ACTIVE)
      target_link_libraries(${target} ${scope} ${dependency})
      continue()
    endif()
    get_target_property(includes ${dependency} INTERFACE_INCLUDE_DIRECTORIES)
    if(includes)
      target_include_directories(${target} SYSTEM ${scope} ${includes})
    endif()
    get_target_property(options ${dependency} INTERFACE_COMPILE_OPTIONS)
    if(options)
      target_compile_options(${target} ${scope} ${options})
    endif()
    get_target_property(definitions ${dependency} INTERFACE_COMPILE_DEFINITIONS)
    if(definitions)
      target_compile_definitions(${target} ${scope} ${definitions})
    endif()
    get_target_property(link_options ${dependency} INTERFACE_LINK_OPTIONS)
    if(link_options)
      target_link_options(${target} ${scope} ${link_options})
    endif()
    get_target_property(libraries ${dependency} INTERFACE_LINK_LIBRARIES)
    # A find_package() target names its library file itself.
    get_target_property(type ${dependency} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(location ${dependency} IMPORTED_LOCATION)
      if(location)
        list(PREPEND libraries ${location})
      endif()
    endif()
    foreach(library IN LISTS libraries)
      if(library MATCHES "\\.so(\\.[0-9.]+)?$" AND EXISTS ${library})
        tarvelo_lazy_stubs(${library} stubs)
        target_link_libraries(${target} ${scope} ${stubs})
      elseif(library)
        target_link_libraries(${target} ${scope} ${library})
      endif()
    endforeach()
  endforeach()
endfunction()
