# The simulation's library references no drawing operation of the engine,
# while the game's library does (so the check sees what it looks for).
# Usage: cmake -DNM=<nm> -DSIMULATION=<libvun2sim.a> -DGAME=<libvun2game.a> -P CheckSimulationDraws.cmake
set(drawing "ovkit::(Put[A-Za-z]*|Draw[A-Za-z]*|FlipScreen|ClearDrawScreenRect|CaptureScreenToGraph|SetBlend[A-Za-z]*|SetBrightColor|SetDrawBrightWord|SetDrawAreaRect|SelectDrawTarget|GraphFilterFront|SetAlphaTestMode|SetDrawModeFilter)\\(")

function(drawing_references library out)
  execute_process(COMMAND ${NM} -C --undefined-only ${library} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${library}")
  endif()
  string(REGEX MATCHALL "${drawing}" found "${symbols}")
  list(REMOVE_DUPLICATES found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

drawing_references(${SIMULATION} simulation)
if(simulation)
  message(FATAL_ERROR "the simulation's library draws: ${simulation}")
endif()
drawing_references(${GAME} game)
if(NOT game)
  message(FATAL_ERROR "no drawing operation found in the game's library: the check sees nothing")
endif()
