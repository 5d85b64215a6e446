# cmake -DSOURCE=<file> -DMEMBER=<path in the archive> -DMODE=<octal> -DSTAGE=<dir> -DOUT=<archive>
#       -P PackPayload.cmake
# Packs one deliverable as a gzip-compressed tar: owner root, the given mode,
# every folder of MEMBER's path 0755.
find_program(TAR tar REQUIRED)
file(REMOVE_RECURSE ${STAGE})
get_filename_component(dir ${MEMBER} DIRECTORY)
file(MAKE_DIRECTORY ${STAGE}/${dir})
file(COPY_FILE ${SOURCE} ${STAGE}/${MEMBER})
execute_process(COMMAND chmod ${MODE} ${STAGE}/${MEMBER} RESULT_VARIABLE r1)
if(dir)
  execute_process(COMMAND chmod -R u=rwX,go=rX ${STAGE}/${dir} RESULT_VARIABLE r2)
  execute_process(COMMAND chmod ${MODE} ${STAGE}/${MEMBER})
  string(REGEX REPLACE "/.*" "" top ${MEMBER})
  set(what ./${top})
else()
  set(what ${MEMBER})
endif()
execute_process(
  COMMAND ${TAR} --owner=0 --group=0 --numeric-owner --sort=name -cf ${OUT}.tar -C ${STAGE} ${what}
  RESULT_VARIABLE r3)
execute_process(COMMAND gzip -n -9 -f ${OUT}.tar RESULT_VARIABLE r4)
if(NOT r1 EQUAL 0 OR NOT r3 EQUAL 0 OR NOT r4 EQUAL 0)
  message(FATAL_ERROR "could not pack ${SOURCE}")
endif()
file(RENAME ${OUT}.tar.gz ${OUT})
