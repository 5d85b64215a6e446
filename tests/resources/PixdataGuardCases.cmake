# cmake -DGUARD=<CheckPixdata.cmake> -DSTREAMS=<dir> -DOUT=<scratch> -P PixdataGuardCases.cmake
# The build's guard must pass a raw RGBA stream of the listed size and stop
# the build, leaving nothing behind, for every other stream.
set(cases
  # file                  width height expect
  "rgba_2x2.gdkp          2 2 pass"
  "rgba_2x2.gdkp          3 2 fail"
  "rgba_2x2.gdkp          2 1 fail"
  "rgb_2x2.gdkp           2 2 fail"
  "rle_2x2.gdkp           2 2 fail"
  "padded_rows_2x2.gdkp   2 2 fail"
  "truncated_2x2.gdkp     2 2 fail"
  "not_pixdata.gdkp       2 2 fail")
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(errors)
foreach(c ${cases})
  string(REGEX REPLACE "[ \t]+" ";" f "${c}")
  list(GET f 0 name)
  list(GET f 1 w)
  list(GET f 2 h)
  list(GET f 3 expect)
  set(stream ${OUT}/${name}.tmp)
  set(result ${OUT}/${name}.out)
  file(REMOVE ${result})
  configure_file(${STREAMS}/${name} ${stream} COPYONLY)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSTREAM=${stream} -DOUT=${result} -DWIDTH=${w} -DHEIGHT=${h}
                  -P ${GUARD} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(expect STREQUAL "pass")
    if(NOT rc EQUAL 0 OR NOT EXISTS ${result} OR EXISTS ${stream})
      list(APPEND errors "${name} ${w}x${h} was refused")
    endif()
  else()
    if(rc EQUAL 0 OR EXISTS ${result} OR EXISTS ${stream})
      list(APPEND errors "${name} ${w}x${h} was let through or left behind")
    endif()
  endif()
endforeach()
if(errors)
  message(FATAL_ERROR "pixdata guard: ${errors}")
endif()
