# Writes OUTPUT, the Windows-1251 form of the UTF-8 C++ source INPUT: every Cyrillic
# letter (А-я, Ё, ё) of it becomes its Windows-1251 byte as an octal escape, so that the
# output is plain ASCII and any compiler stores those bytes whatever its execution
# character set. A #line directive gives NAME and INPUT's lines for diagnostics and debug
# information. Any other non-ASCII character stops the build: it has no place in such a
# source. Octal escapes are at most three digits long, so a digit after one stays a digit.
#   cmake -DINPUT=... -DNAME=... -DOUTPUT=... -P cp1251_source.cmake (NAME: the name that
#   diagnostics and debug information give the file)
foreach(var INPUT NAME OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
file(READ ${INPUT} text)

# А..я are U+0410..U+044F, contiguous in Windows-1251 from C0 to FF.
set(letters "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя")
set(codes)
foreach(i RANGE 63)
  math(EXPR code "192 + ${i}")
  list(APPEND codes ${code})
endforeach()
set(letters_extra "Ё;ё")
set(codes_extra 168 184)

function(octal value out)
  math(EXPR d1 "${value} / 64")
  math(EXPR d2 "(${value} / 8) % 8")
  math(EXPR d3 "${value} % 8")
  set(${out} "\\${d1}${d2}${d3}" PARENT_SCOPE)
endfunction()

foreach(i RANGE 63)
  math(EXPR at "${i} * 2")  # two bytes each in UTF-8
  string(SUBSTRING "${letters}" ${at} 2 letter)
  list(GET codes ${i} code)
  octal(${code} escape)
  string(REPLACE "${letter}" "${escape}" text "${text}")
endforeach()
foreach(i RANGE 1)
  list(GET letters_extra ${i} letter)
  list(GET codes_extra ${i} code)
  octal(${code} escape)
  string(REPLACE "${letter}" "${escape}" text "${text}")
endforeach()

string(REGEX MATCH "[^\t\n\r -~]+" other "${text}")
if(other)
  message(FATAL_ERROR "${INPUT} holds '${other}', which has no Windows-1251 form here")
endif()
file(WRITE ${OUTPUT}.new "#line 1 \"${NAME}\"\n${text}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
