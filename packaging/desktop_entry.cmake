# Writes the application's desktop entry; used at configure time for the
# build tree's entry and at install time for the installed one (whose
# program path is known only then: `cmake --install --prefix` may move it).

# A desktop entry's Exec program: quoted when it holds anything but plain
# path characters, as the desktop entry format asks.
function(murravine_desktop_exec out path)
  if(path MATCHES "^[A-Za-z0-9/_.+-]+$")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${path}")
    # Backslashes are escaped once more by the file's own string syntax.
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    set(${out} "\"${quoted}\"" PARENT_SCOPE)
  endif()
endfunction()

# Writes `output` from `template` with `program` as the Exec program. The
# template's other values are MURRAVINE_PRODUCT_NAME, MURRAVINE_IDENTIFIER
# and MURRAVINE_URL_SCHEME from the caller.
function(murravine_write_desktop_entry template output program)
  murravine_desktop_exec(MURRAVINE_DESKTOP_EXEC "${program}")
  configure_file("${template}" "${output}" @ONLY)
endfunction()
