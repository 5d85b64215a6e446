# cmake -DTOOL=<kd19-artwork> -DLIST=<images.list> -DPNG_DIR=<committed PNGs>
#       -DOUT=<scratch dir> -P CompareArtwork.cmake
# Runs the generator into OUT and fails unless every image it writes is byte
# for byte the committed one. A differing image stays in OUT for a person to
# compare.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${TOOL} ${LIST} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kd19-artwork failed (${rc})")
endif()
file(GLOB made RELATIVE ${OUT} ${OUT}/*.png)
file(GLOB committed RELATIVE ${PNG_DIR} ${PNG_DIR}/*.png)
list(SORT made)
list(SORT committed)
if(NOT made STREQUAL committed)
  message(FATAL_ERROR "generated images (${made}) differ from the committed set (${committed})")
endif()
set(bad)
foreach(f ${made})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${f} ${PNG_DIR}/${f} RESULT_VARIABLE d)
  if(NOT d EQUAL 0)
    list(APPEND bad ${f})
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "not reproduced: ${bad} (new versions in ${OUT})")
endif()
message(STATUS "all ${made} reproduced")
