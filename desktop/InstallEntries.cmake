# Run by cmake --install: writes each program's desktop entry for the prefix being installed
# to and installs it into the applications menu.
function(under_prefix path result)
  if(IS_ABSOLUTE "${path}")
    set(${result} "${path}" PARENT_SCOPE)
  else()
    set(${result} "${CMAKE_INSTALL_PREFIX}/${path}" PARENT_SCOPE)
  endif()
endfunction()

under_prefix("${desktop_bindir}" BINDIR)
under_prefix("${desktop_datadir}" datadir)
# A desktop entry would need escapes for these in its Exec and Path lines; no sane prefix has them.
if(BINDIR MATCHES "[\"`$%\n\\\\]")
  message(FATAL_ERROR "Cannot write the desktop entries: the program folder ${BINDIR} contains "
    "a character that a desktop entry cannot carry unescaped (\" ` $ \\ % or a line end).")
endif()
if(BINDIR MATCHES " ")
  set(QUOTE "\"")
else()
  set(QUOTE "")
endif()

foreach(program ${desktop_programs})
  set(entry "${desktop_binary_dir}/entries/${program}.desktop")
  configure_file("${desktop_source_dir}/${program}.desktop.in" "${entry}" @ONLY)
  file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE FILES "${entry}")
endforeach()
