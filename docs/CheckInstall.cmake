# Installs the build into a fresh prefix and checks that the program and the documents Help opens are there,
# beside each other, as PDF files. Run with -DBUILD_DIR=... -DPREFIX=... -DFOLDER=...
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component korvane
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(folder ${PREFIX}/${FOLDER})
foreach(file korvane Manual/Korvane_Manual.pdf Korvane_Release.pdf)
  if(NOT EXISTS ${folder}/${file})
    message(FATAL_ERROR "The install step left out ${folder}/${file}")
  endif()
endforeach()
foreach(document Manual/Korvane_Manual.pdf Korvane_Release.pdf)
  file(READ ${folder}/${document} head LIMIT 5 HEX)
  if(NOT head STREQUAL "255044462d") # "%PDF-"
    message(FATAL_ERROR "${folder}/${document} is no PDF file")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
