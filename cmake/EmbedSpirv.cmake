# Turns a SPIR-V binary (INPUT) into a C initialiser list of 32-bit words (OUTPUT).
file(READ ${INPUT} _hex HEX)
string(LENGTH "${_hex}" _length)
math(EXPR _remainder "${_length} % 8")
if(_length EQUAL 0 OR NOT _remainder EQUAL 0)
  message(FATAL_ERROR "${INPUT} is not a whole number of 32-bit words")
endif()
# SPIR-V words are little-endian in the file; swap each group of four bytes into a literal.
string(REGEX REPLACE "([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])"
       "0x\\4\\3\\2\\1u,\n" _words "${_hex}")
file(WRITE ${OUTPUT} "${_words}")
