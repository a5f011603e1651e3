# kestrom_program(name description): one of the two programs, with its icon name/name.ico and,
# on Windows, its version record.
function(kestrom_program name description)
  set(sources main.cpp)
  if(WIN32)
    set(PROGRAM ${name})
    set(DESCRIPTION "${description}")
    set(ICON "${CMAKE_CURRENT_SOURCE_DIR}/${name}.ico")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/program.rc.in" "${name}.rc" @ONLY)
    list(APPEND sources "${CMAKE_CURRENT_BINARY_DIR}/${name}.rc")
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE kestrom_cli kestrom_version)
endfunction()
