# Makes one platform's manual page from a command's page source, so that the
# text that the Linux and the Windows pages share is written once:
#   cmake -DSOURCE=doc/bin2rec.1.in -DPLATFORM=posix|windows -DVERSION=1.4.0
#         -DOUTPUT=bin2rec.1 -P cmake/manual.cmake
# The source is an mdoc page whose platform-specific lines stand between
#   .\" if posix     (or .\" if windows)
#   .\" endif
# and whose @VERSION@ is the package's version. Blocks do not nest.
cmake_minimum_required(VERSION 3.16)
foreach(variable SOURCE PLATFORM VERSION OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "manual.cmake: -D${variable}=... is missing")
  endif()
endforeach()
if(NOT PLATFORM MATCHES "^(posix|windows)$")
  message(FATAL_ERROR "manual.cmake: PLATFORM is posix or windows, not ${PLATFORM}")
endif()

file(READ ${SOURCE} text)
# The lines as a CMake list: the characters that lists treat specially are
# swapped for control characters that a page never holds, and back at the end.
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
string(REPLACE ";" "${semicolon}" text "${text}")
string(REPLACE "[" "${open_bracket}" text "${text}")
string(REPLACE "]" "${close_bracket}" text "${text}")
string(REGEX REPLACE "\n$" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

get_filename_component(name ${SOURCE} NAME)
set(page ".\\\" Made from ${name} for ${PLATFORM} by cmake/manual.cmake: edit that file, not this one.\n")
set(block "")
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(line MATCHES "^\\.\\\\\" if (.*)$")
    if(block)
      message(FATAL_ERROR "${SOURCE}:${number}: an if inside the '${block}' block from line ${block_line}")
    endif()
    set(block ${CMAKE_MATCH_1})
    set(block_line ${number})
    if(NOT block MATCHES "^(posix|windows)$")
      message(FATAL_ERROR "${SOURCE}:${number}: no platform '${block}'; the platforms are posix and windows")
    endif()
  elseif(line MATCHES "^\\.\\\\\" endif$")
    if(NOT block)
      message(FATAL_ERROR "${SOURCE}:${number}: endif without an if")
    endif()
    set(block "")
  elseif(NOT block OR block STREQUAL PLATFORM)
    string(APPEND page "${line}\n")
  endif()
endforeach()
if(block)
  message(FATAL_ERROR "${SOURCE}:${block_line}: the '${block}' block has no endif")
endif()

string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "${semicolon}" ";" page "${page}")
string(REPLACE "${open_bracket}" "[" page "${page}")
string(REPLACE "${close_bracket}" "]" page "${page}")
file(WRITE ${OUTPUT} "${page}")
