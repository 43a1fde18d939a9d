# Checks a built libPacketron without loading or running it, for a build whose programs this
# machine cannot run: ELF class (CLASS=32 or 64) and exactly the functions in NAMES defined
# in its dynamic symbol table, as pk_symbols_test.cpp checks them from inside.
# cmake -DLIB=libPacketron.so -DCLASS=32 -DNAMES=pk_export_names.txt -DNM=nm -P this-file
foreach(var LIB CLASS NAMES NM)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "usage: cmake -DLIB=... -DCLASS=32|64 -DNAMES=... -DNM=... -P ${CMAKE_SCRIPT_MODE_FILE}")
  endif()
endforeach()

# e_ident: the magic, then EI_CLASS (1: 32-bit, 2: 64-bit).
file(READ "${LIB}" ident LIMIT 5 HEX)
if(CLASS STREQUAL "32")
  set(want_ident "7f454c4601")
elseif(CLASS STREQUAL "64")
  set(want_ident "7f454c4602")
else()
  message(FATAL_ERROR "CLASS must be 32 or 64, not '${CLASS}'")
endif()
if(NOT ident STREQUAL want_ident)
  message(FATAL_ERROR "${LIB}: not a ${CLASS}-bit ELF file (first bytes ${ident}, expected ${want_ident})")
endif()

file(STRINGS "${NAMES}" names REGEX "^[^#]")
list(REMOVE_DUPLICATES names)
list(LENGTH names count)
if(NOT count EQUAL 15)
  message(FATAL_ERROR "${NAMES}: ${count} names, the library has 15 exports")
endif()
set(expected "")
foreach(n IN LISTS names)
  string(STRIP "${n}" n)
  list(APPEND expected "T ${n}")
endforeach()
list(SORT expected)

execute_process(COMMAND "${NM}" -D --defined-only "${LIB}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} -D --defined-only ${LIB} failed (${rc}): ${err}")
endif()
# Lines are "VALUE KIND NAME"; the kind is kept so that a data symbol of the same name fails.
set(found "")
string(REPLACE "\n" ";" lines "${out}")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z?]) +([^ ]+)$")
    list(APPEND found "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "unexpected ${NM} output line: '${line}'")
  endif()
endforeach()
list(SORT found)

if(NOT found STREQUAL expected)
  set(extra ${found})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  if(found)
    list(REMOVE_ITEM missing ${found})
  endif()
  message(FATAL_ERROR "${LIB}: dynamic symbols differ from ${NAMES}\n"
    "  not expected: ${extra}\n  missing: ${missing}")
endif()
message(STATUS "${LIB}: ${CLASS}-bit ELF, exactly the ${count} exports")
