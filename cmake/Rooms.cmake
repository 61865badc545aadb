# The sources live in rooms: a folder that is one static library, using only
# the rooms it names (and what those use in turn). Rooms are declared from the
# ground up, so a room can only name rooms below it, and every build checks
# that no source of a room includes a header of a room it does not use.
#
#   orcavix_room(<target> [QT] [USES <targets>...] SOURCES <files>...)
#
# declares the library <target> of the current folder. USES may name rooms and
# other targets (LibXml2::LibXml2, Qt6::Gui): rooms and targets alike are
# linked publicly; anything else the sources need privately is linked after.
# QT turns on Qt's code generators (moc, uic, rcc) for the room.

set(ORCAVIX_ROOM_CHECK ${CMAKE_CURRENT_LIST_DIR}/RoomIncludes.cmake)
set_property(GLOBAL PROPERTY ORCAVIX_ROOM_FOLDERS "")

function(orcavix_room target)
  cmake_parse_arguments(PARSE_ARGV 1 ROOM "QT" "" "USES;SOURCES")
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(${target} STATIC ${ROOM_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ROOM_USES})
  if(NOT ROOM_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  endif()

  # The folders this room may include from: its own and every used room's,
  # with what those may include.
  set(allowed ${folder})
  foreach(used IN LISTS ROOM_USES)
    if(TARGET ${used})
      get_target_property(used_allowed ${used} ORCAVIX_ROOM_ALLOWED)
      if(used_allowed)
        list(APPEND allowed ${used_allowed})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_target_properties(${target} PROPERTIES ORCAVIX_ROOM_ALLOWED "${allowed}")
  set_property(GLOBAL APPEND PROPERTY ORCAVIX_ROOM_FOLDERS ${folder})

  # Lists passed to the check joined by "|": a ";" would split the argument.
  string(REPLACE ";" "|" allowed_bars "${allowed}")
  string(REPLACE ";" "|" sources_bars "${ROOM_SOURCES}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOM=${folder} "-DALLOWED=${allowed_bars}"
            "-DROOMS=$<JOIN:$<TARGET_PROPERTY:${target},ORCAVIX_ROOM_KNOWN>,|>"
            "-DFILES=${sources_bars}" -P ${ORCAVIX_ROOM_CHECK}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${ROOM_SOURCES} ${ORCAVIX_ROOM_CHECK}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Checking the includes of ${folder}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

# An interface library standing for several rooms (the whole core, say):
# using it is using each of them.
function(orcavix_room_group target)
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE ${ARGN})
  set(allowed "")
  foreach(room IN LISTS ARGN)
    get_target_property(room_allowed ${room} ORCAVIX_ROOM_ALLOWED)
    list(APPEND allowed ${room_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_target_properties(${target} PROPERTIES ORCAVIX_ROOM_ALLOWED "${allowed}")
endfunction()

# Called once every room is declared: each room's check knows them all, so
# that an include of a room declared later (above) is refused too.
function(orcavix_rooms_declared)
  get_property(folders GLOBAL PROPERTY ORCAVIX_ROOM_FOLDERS)
  orcavix_all_targets(${PROJECT_SOURCE_DIR} all)
  foreach(target IN LISTS all)
    get_target_property(allowed ${target} ORCAVIX_ROOM_ALLOWED)
    if(allowed)
      set_target_properties(${target} PROPERTIES ORCAVIX_ROOM_KNOWN "${folders}")
    endif()
  endforeach()
endfunction()

function(orcavix_all_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    orcavix_all_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
