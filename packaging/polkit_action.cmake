# Writes the polkit action of the administrator helper; used at configure
# time for the build tree's copy and at install time for the installed one,
# whose helper path is known only then (`cmake --install --prefix`).

# Writes `output` from `template` with `helper` as the program the action
# covers. The template's other values are MURRAVINE_PRODUCT_NAME and
# MURRAVINE_IDENTIFIER from the caller.
function(murravine_write_polkit_action template output helper)
  # The path is element text: characters special to XML are escaped.
  string(REPLACE "&" "&amp;" escaped "${helper}")
  string(REPLACE "<" "&lt;" escaped "${escaped}")
  string(REPLACE ">" "&gt;" escaped "${escaped}")
  set(MURRAVINE_POLKIT_HELPER_PATH "${escaped}")
  configure_file("${template}" "${output}" @ONLY)
endfunction()
