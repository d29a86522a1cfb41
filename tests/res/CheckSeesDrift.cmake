# Runs a copy of the picture generator in a scratch folder: its check must
# pass on the files it has just written, and fail once one of them has a
# single byte changed, and once one is missing.

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${SCRIPT}" DESTINATION "${WORK}")
get_filename_component(name "${SCRIPT}" NAME)
set(copy "${WORK}/${name}")

function(run_check expect_ok what)
  execute_process(COMMAND "${PYTHON}" "${copy}" --check
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "--check failed ${what} (exit ${rc})")
  elseif(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "--check passed ${what}")
  endif()
endfunction()

execute_process(COMMAND "${PYTHON}" "${copy}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "generator failed (exit ${rc})")
endif()
foreach(f app.ico webcam_off.ico skin_off.bmp skin_on.bmp)
  if(NOT EXISTS "${WORK}/${f}")
    message(FATAL_ERROR "generator did not write ${f}")
  endif()
endforeach()
run_check(TRUE "on the files just generated")

file(COPY "${WORK}/skin_on.bmp" DESTINATION "${WORK}/kept")
execute_process(COMMAND "${PYTHON}" -c
  "import sys; p = sys.argv[1]; d = bytearray(open(p, 'rb').read()); d[len(d) // 2] ^= 1; open(p, 'wb').write(d)"
  "${WORK}/skin_on.bmp" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not change skin_on.bmp")
endif()
run_check(FALSE "with one byte of skin_on.bmp changed")

file(COPY "${WORK}/kept/skin_on.bmp" DESTINATION "${WORK}")
file(REMOVE "${WORK}/app.ico")
run_check(FALSE "with app.ico missing")
