# Refuses an include of a room's source that reaches a room the room does not
# use (cmake/Rooms.cmake). Run from the room's folder with ROOM (its folder),
# ALLOWED (the folders it may include from), ROOMS (every room's folder) and
# FILES (its sources), lists joined by "|".
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" allowed "${ALLOWED}")
string(REPLACE "|" ";" rooms "${ROOMS}")
string(REPLACE "|" ";" files "${FILES}")
set(faults "")
foreach(file IN LISTS files)
  if(NOT EXISTS ${file})
    continue() # generated
  endif()
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"/]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"(.+)/[^\"/]+\".*$" "\\1" folder "${line}")
    if(folder IN_LIST rooms AND NOT folder IN_LIST allowed)
      string(APPEND faults "\n  ${ROOM}/${file}: ${line}")
    endif()
  endforeach()
endforeach()
if(faults)
  string(REPLACE ";" ", " uses "${allowed}")
  message(FATAL_ERROR "${ROOM} includes headers of rooms it does not use "
                      "(it uses ${uses}):${faults}")
endif()
