# Writes OUTPUT, the Windows-1251 form of the UTF-8 C++ source INPUT: every character of
# it that code page 1251 holds beyond ASCII (Cyrillic, the quotes and dashes, No. and the
# others of 80-BF) becomes that byte as an octal escape, so that the output is plain ASCII
# and any compiler stores those bytes whatever its execution character set. A #line
# directive gives NAME and INPUT's lines for diagnostics and debug information. A character
# that the code page lacks stops the build, unless it is in a comment, where it stays as it
# is. Octal escapes are at most three digits long, so a digit after one stays a digit.
#   cmake -DINPUT=... -DNAME=... -DOUTPUT=... -P cp1251_source.cmake (NAME: the name that
#   diagnostics and debug information give the file)
foreach(var INPUT NAME OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
file(READ ${INPUT} text)

function(octal value out)
  math(EXPR d1 "${value} / 64")
  math(EXPR d2 "(${value} / 8) % 8")
  math(EXPR d3 "${value} % 8")
  set(${out} "\\${d1}${d2}${d3}" PARENT_SCOPE)
endfunction()

# 80-BF in order, 98 (unassigned) empty; A0 is the no-break space, AD the soft hyphen.
string(ASCII 194 160 nbsp)
string(ASCII 194 173 shy)
set(upper_half "Ђ;Ѓ;‚;ѓ;„;…;†;‡;€;‰;Љ;‹;Њ;Ќ;Ћ;Џ;ђ;‘;’;“;”;•;–;—;;™;љ;›;њ;ќ;ћ;џ;${nbsp};Ў;ў;Ј;¤;Ґ;¦;§;Ё;©;Є;«;¬;${shy};®;Ї;°;±;І;і;ґ;µ;¶;·;ё;№;є;»;ј;Ѕ;ѕ;ї")
set(code 128)
foreach(character IN LISTS upper_half)
  if(NOT character STREQUAL "")
    octal(${code} escape)
    string(REPLACE "${character}" "${escape}" text "${text}")
  endif()
  math(EXPR code "${code} + 1")
endforeach()
if(NOT code EQUAL 192)
  message(FATAL_ERROR "cp1251_source.cmake: the table of 80-BF has ${code} - 128 entries")
endif()
# C0-FF: А..я, U+0410..U+044F, two bytes each in UTF-8.
set(letters "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя")
foreach(i RANGE 63)
  math(EXPR at "${i} * 2")
  string(SUBSTRING "${letters}" ${at} 2 letter)
  math(EXPR code "192 + ${i}")
  octal(${code} escape)
  string(REPLACE "${letter}" "${escape}" text "${text}")
endforeach()

# What is left beyond ASCII must be in a comment.
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" code_only "${text}")
string(REGEX REPLACE "//[^\n]*" "" code_only "${code_only}")
string(REGEX MATCH "[^\t\n\r -~]+" other "${code_only}")
if(other)
  message(FATAL_ERROR "${INPUT} holds '${other}' outside a comment, which code page 1251 lacks")
endif()
file(WRITE ${OUTPUT}.new "#line 1 \"${NAME}\"\n${text}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
