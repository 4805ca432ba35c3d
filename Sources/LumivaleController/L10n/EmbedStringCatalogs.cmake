# Writes a C++ source that holds the gettext catalogs as byte arrays, so the application finds its
# texts without installed locales or resource paths.
# Usage: cmake -DOUTPUT=<file.cpp> -DCATALOGS=<a.po;b.po> -P EmbedStringCatalogs.cmake
# The first catalog is the development language.
set(body "")
set(table "")
set(n 0)
foreach(catalog ${CATALOGS})
  get_filename_component(language "${catalog}" NAME_WE)
  file(READ "${catalog}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
  string(APPEND body "const unsigned char catalog${n}[] = {\n    ${bytes}0x00};\n")
  string(APPEND table "    {\"${language}\", {reinterpret_cast<const char*>(catalog${n}), ${size}}},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the gettext catalogs by EmbedStringCatalogs.cmake; do not edit.
#include \"LumivaleController/L10n/EmbeddedCatalogs.h\"

#include <array>

namespace lumivale {
namespace {
${body}
const std::array<EmbeddedCatalog, ${n}> catalogs{{
${table}}};
} // namespace

std::span<const EmbeddedCatalog> embeddedCatalogs() { return catalogs; }

} // namespace lumivale
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
