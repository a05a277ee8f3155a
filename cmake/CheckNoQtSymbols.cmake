# Run as a test: cmake -DNM=<nm> -DLIBRARIES=<a|b|...> -DCONTROL=<library> -P CheckNoQtSymbols.cmake
# Fails when any of LIBRARIES refers to a Qt symbol. CONTROL is a library that does use Qt: it must show
# such references, so that a pattern which stopped matching cannot pass the check unnoticed.
set(qt_symbol "(^|\n) *U (Q[A-Z][A-Za-z0-9]*::|q[A-Z][A-Za-z]+\\(|qt_)")

function(qt_references library result)
  execute_process(COMMAND ${NM} -C --undefined-only ${library}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${NM} failed on ${library}: ${errors}")
  endif()
  string(REGEX MATCHALL "${qt_symbol}[^\n]*" found "${symbols}")
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

qt_references(${CONTROL} control_found)
if(NOT control_found)
  message(FATAL_ERROR "No Qt reference found in ${CONTROL}: the symbol pattern no longer matches")
endif()

string(REPLACE "|" ";" libraries "${LIBRARIES}")
foreach(library IN LISTS libraries)
  qt_references(${library} found)
  if(found)
    list(GET found 0 first)
    message(FATAL_ERROR "${library} refers to Qt:${first}")
  endif()
  message(STATUS "${library}: no Qt references")
endforeach()
