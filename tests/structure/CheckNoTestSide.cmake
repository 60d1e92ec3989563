# Checks that the program carries no test side: no function of the engine's,
# the stand-ins' or the game's test sides (ovkit::Test..., platform::Test...,
# GadgetFileBase::Test...) is defined in it. The same search must find them in
# a test program, so that a change of names cannot make the check pass by
# finding nothing.
# Usage: cmake -DNM=<nm> -DPROGRAM=<vun2> -DREFERENCE=<a test program> -P CheckNoTestSide.cmake
set(test_side "(ovkit|platform|GadgetFileBase)::Test[A-Z][A-Za-z0-9_]*(\\[abi:[a-z0-9]+\\])?\\(")

function(test_side_symbols binary out)
  execute_process(COMMAND ${NM} --demangle --defined-only ${binary}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} ${binary} failed: ${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  set(found)
  foreach(line ${lines})
    if(line MATCHES "${test_side}")
      string(REGEX REPLACE "^[0-9a-fA-F]+ . " "" name "${line}")
      list(APPEND found "${name}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

test_side_symbols(${REFERENCE} reference)
list(LENGTH reference reference_count)
if(reference_count EQUAL 0)
  message(FATAL_ERROR "no test-side function found in ${REFERENCE}: the search is wrong")
endif()

test_side_symbols(${PROGRAM} carried)
list(LENGTH carried count)
if(count GREATER 0)
  list(JOIN carried "\n  " names)
  message(FATAL_ERROR "${PROGRAM} carries ${count} test-side functions:\n  ${names}")
endif()
message(STATUS "${PROGRAM}: no test-side function (${reference_count} in ${REFERENCE})")
