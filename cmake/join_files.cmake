# cmake -DINPUTS=<a|b|...> -DOUTPUT=<file> -P join_files.cmake
# Writes the files one after another, in the order given, as one file.

string(REPLACE "|" ";" inputs "${INPUTS}")
file(WRITE ${OUTPUT}.tmp "")
foreach(input IN LISTS inputs)
  file(READ ${input} text)
  file(APPEND ${OUTPUT}.tmp "${text}")
endforeach()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
