# One interface target carries the language standard, the warnings and the Qt defines;
# every target of the project links it.
add_library(varundo_common INTERFACE)
target_compile_features(varundo_common INTERFACE cxx_std_17)
target_compile_definitions(varundo_common INTERFACE
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_FOREACH
  VARUNDO_PRODUCT_NAME="${VARUNDO_PRODUCT_NAME}"
  VARUNDO_FILE_VERSION="${VARUNDO_FILE_VERSION}")
if(MSVC)
  target_compile_options(varundo_common INTERFACE /W4 /utf-8)
else()
  target_compile_options(varundo_common INTERFACE
    -Wall -Wextra -pedantic -Wold-style-cast -Wnon-virtual-dtor)
endif()

# The program's own code spells out every conversion between bytes and text; tests may use
# plain literals.
function(varundo_strict_strings target)
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
endfunction()
