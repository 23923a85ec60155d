# Writes OUTPUT, a C++ source holding the page's files as byte arrays, from LIST:
# one "URL-PATH|FILE" a line. Run at build time, so an edited page is rebuilt in.
file(STRINGS "${LIST}" entries)
set(arrays "")
set(table "")
set(index 0)
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^([^|]+)\\|(.+)$" matched "${entry}")
  if(NOT matched)
    message(FATAL_ERROR "bad asset line: ${entry}")
  endif()
  set(url "${CMAKE_MATCH_1}")
  set(file "${CMAKE_MATCH_2}")
  get_filename_component(extension "${file}" LAST_EXT)
  if(extension STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(extension STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(extension STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(extension STREQUAL ".svg")
    set(type "image/svg+xml")
  else()
    message(FATAL_ERROR "no content type for ${file}")
  endif()
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kAsset${index}[] = {${bytes}};\n")
  string(APPEND table "    {\"${url}\", \"${type}\", kAsset${index}, sizeof kAsset${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new"
  "// Generated from the page's files at build time; edit those instead.\n"
  "#include \"logger/web/page_assets.h\"\n\n"
  "namespace tavrin_log {\nnamespace {\n\n${arrays}\n}  // namespace\n\n"
  "const PageAsset kPageAssets[] = {\n${table}};\n"
  "const std::size_t kPageAssetCount = sizeof kPageAssets / sizeof kPageAssets[0];\n\n"
  "}  // namespace tavrin_log\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
