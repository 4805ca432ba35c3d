# The gettext catalogs, one per language, compiled into the controller library (development
# language first). Included by the module's CMakeLists.txt after the library is defined.
set(LUMIVALE_STRING_CATALOGS
  ${CMAKE_CURRENT_LIST_DIR}/en.po
  ${CMAKE_CURRENT_LIST_DIR}/cs.po)
set(embedded ${CMAKE_CURRENT_BINARY_DIR}/EmbeddedStringCatalogs.cpp)
add_custom_command(
  OUTPUT ${embedded}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${embedded} "-DCATALOGS=${LUMIVALE_STRING_CATALOGS}"
          -P ${CMAKE_CURRENT_LIST_DIR}/EmbedStringCatalogs.cmake
  DEPENDS ${LUMIVALE_STRING_CATALOGS} ${CMAKE_CURRENT_LIST_DIR}/EmbedStringCatalogs.cmake
  COMMENT "Embedding the string catalogs"
  VERBATIM)
target_sources(LumivaleController PRIVATE ${embedded})
