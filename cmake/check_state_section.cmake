cmake_minimum_required(VERSION 3.20)
# Fails when one of the LIBRARIES (the program's subsystems) holds a
# writable object outside the section dieroll_state: a variable that was
# not defined with DIEROLL_STATE would keep the last run's value.
set(faults "")
foreach(library ${LIBRARIES})
  execute_process(COMMAND ${OBJDUMP} -t -C ${library} OUTPUT_VARIABLE table RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -t ${library} failed")
  endif()
  string(REPLACE "\n" ";" lines "${table}")
  foreach(line ${lines})
    # address, flags, section, size, name; objects only
    if(line MATCHES "^[0-9a-f]+ ......O ([^ \t]+)[ \t]+[0-9a-f]+ (.*)$")
      set(section ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
      # AddressSanitizer's own markers are not the program's.
      if(name MATCHES "^__(odr_)?asan")
        continue()
      endif()
      if(section MATCHES "^\\.(data|bss|tbss|tdata)" AND NOT section MATCHES "^\\.data\\.rel\\.ro")
        string(APPEND faults "\n  ${name} in ${section} (${library})")
      endif()
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Writable objects of the program outside dieroll_state (define them with DIEROLL_STATE):${faults}")
endif()
