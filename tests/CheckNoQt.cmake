# Fails when any file under DIR includes a Qt header or uses Qt macros.
file(GLOB_RECURSE files ${DIR}/*.h ${DIR}/*.cpp)
foreach(f ${files})
  file(STRINGS ${f} hits REGEX "#include *<Q|Q_OBJECT|QString")
  if(hits)
    message(FATAL_ERROR "${f} depends on Qt: ${hits}")
  endif()
endforeach()
message(STATUS "checked ${DIR}: no Qt")
