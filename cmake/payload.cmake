# The GRUB4DOS files travel inside the executable. They come from a folder
# given at configure time (a GRUB4DOS release); without one, clearly marked
# stand-in files are embedded so that everything else can be built and tested,
# and a Release build refuses to go on.
set(GRUB4DOS_DIR "" CACHE PATH "Folder holding grldr and grldr.mbr of GRUB4DOS 0.4.4 (2009-03-31)")
option(GRUB4DOS_ANY_BUILD "Accept a GRUB4DOS build whose file sizes differ from release 0.4.4" OFF)

set(PAYLOAD_DIR ${CMAKE_BINARY_DIR}/generated/payload)
file(MAKE_DIRECTORY ${PAYLOAD_DIR})
set(GRUB4DOS_FILES grldr grldr.mbr)
set(GRUB4DOS_SIZE_grldr 217769)
set(GRUB4DOS_SIZE_grldr.mbr 9216)

if(GRUB4DOS_DIR)
  foreach(name IN LISTS GRUB4DOS_FILES)
    set(source ${GRUB4DOS_DIR}/${name})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "GRUB4DOS_DIR=${GRUB4DOS_DIR} has no ${name}")
    endif()
    file(SIZE ${source} size)
    if(NOT size EQUAL GRUB4DOS_SIZE_${name} AND NOT GRUB4DOS_ANY_BUILD)
      message(FATAL_ERROR "${source} has ${size} bytes; GRUB4DOS 0.4.4 (2009-03-31) has ${GRUB4DOS_SIZE_${name}}. "
                          "Use that release, or -DGRUB4DOS_ANY_BUILD=ON for another build you have checked.")
    endif()
    configure_file(${source} ${PAYLOAD_DIR}/${name} COPYONLY)
  endforeach()
  set(GRUB4DOS_STAND_IN OFF)
else()
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    message(FATAL_ERROR "A release build needs the real GRUB4DOS files: configure with -DGRUB4DOS_DIR=<folder holding grldr and grldr.mbr of GRUB4DOS 0.4.4>.")
  endif()
  message(WARNING
    "\n*** GRUB4DOS_DIR is not set: this build embeds STAND-IN grldr and grldr.mbr files. ***\n"
    "*** They boot nothing. Do not give this executable to anyone.                      ***\n")
  foreach(name IN LISTS GRUB4DOS_FILES)
    file(WRITE ${PAYLOAD_DIR}/${name}
      "BOOTWICK STAND-IN ${name}: not GRUB4DOS. This build was made without -DGRUB4DOS_DIR and cannot boot anything.\r\n")
  endforeach()
  set(GRUB4DOS_STAND_IN ON)
endif()

# Embedded LZNT1-compressed, which the program decompresses through ntdll.
foreach(name IN LISTS GRUB4DOS_FILES)
  add_custom_command(
    OUTPUT ${PAYLOAD_DIR}/${name}.lznt1
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/lznt1.py ${PAYLOAD_DIR}/${name} ${PAYLOAD_DIR}/${name}.lznt1
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/lznt1.py ${PAYLOAD_DIR}/${name}
    COMMENT "Compressing ${name}")
endforeach()
