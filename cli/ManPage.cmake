# Makes the manual page velmora-cli(1) from what the built program says
# (help2man reads `velmora-cli --help` and `--version`), so that the page and
# --help never differ, and gzips it for installing.
#
#   cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=velmora-cli -DINCLUDE=velmora-cli.h2m
#         -DOUTPUT=velmora-cli.1 -P ManPage.cmake
#
# Writes OUTPUT and OUTPUT.gz.

# The page lists the built-in languages only, not those of the configuration
# of whoever builds it.
set(ENV{XDG_CONFIG_HOME} "/nonexistent/velmora-build")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1
          "--name=count the source lines of C, C++, VB, C#, SQL, Java, COBOL and other files"
          "--include=${INCLUDE}" "--output=${OUTPUT}.tmp" "${PROGRAM}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}: ${status}")
endif()

file(READ "${OUTPUT}.tmp" page)
file(REMOVE "${OUTPUT}.tmp")
# help2man makes sub-sections of the headings --help uses inside its options
# part; these two are sections of their own in a manual page. It also takes
# every word after the program's name in a usage line for a placeholder;
# "diff" is written as it is typed.
foreach(pair
    ".SS \"Commands:\"|.SH COMMANDS"
    ".SS \"Exit status:\"|.SH \"EXIT STATUS\""
    "\\fI\\,diff \\/\\fR|\\fBdiff\\fR ")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  string(FIND "${page}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${from} not found in the page help2man made")
  endif()
  string(REPLACE "${from}" "${to}" page "${page}")
endforeach()
file(WRITE "${OUTPUT}" "${page}")

execute_process(COMMAND "${GZIP}" -9 -n -c "${OUTPUT}" OUTPUT_FILE "${OUTPUT}.gz"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUTPUT}: ${status}")
endif()
