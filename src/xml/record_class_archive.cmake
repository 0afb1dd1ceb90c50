# Records the XSLT worker's class archive (cmake -P, see CMakeLists.txt):
# JAVA, SAXON_JAR, WORKER_JAR, STYLESHEET, DOCUMENT, ARCHIVE, STAMP.
# The archive only saves start-up time, so a JVM that cannot record one (a
# JDK without its own base archive, say) leaves none and the build goes on.
file(REMOVE ${ARCHIVE} ${ARCHIVE}.part)
execute_process(
  COMMAND ${JAVA} -XX:TieredStopAtLevel=1 -Xshare:auto -XX:-UsePerfData
          -Xlog:disable -Xlog:all=error:stderr -XX:ArchiveClassesAtExit=${ARCHIVE}.part
          -cp ${SAXON_JAR}:${WORKER_JAR} XsltWorker --train ${STYLESHEET} ${DOCUMENT}
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(status EQUAL 0 AND EXISTS ${ARCHIVE}.part)
  file(RENAME ${ARCHIVE}.part ${ARCHIVE})
else()
  file(REMOVE ${ARCHIVE}.part)
  message(WARNING "No class archive for the XSLT worker (its first request starts slower): "
                  "${status} ${errors}")
endif()
file(TOUCH ${STAMP})
