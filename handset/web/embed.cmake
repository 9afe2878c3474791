# Writes OUT, a C++ source that holds the page's files (FILES, in DIR) as
# byte arrays and the table serveassets.h declares. Run by the build:
#   cmake -DDIR=... -DOUT=... -DFILES="index.html|phone.js" -P embed.cmake
string(REPLACE "|" ";" FILES "${FILES}")
set(arrays "")
set(rows "")
foreach(f ${FILES})
  file(READ "${DIR}/${f}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(MAKE_C_IDENTIFIER "${f}" id)
  if(f MATCHES "\\.html$")
    set(type "text/html; charset=utf-8")
  elseif(f MATCHES "\\.js$")
    set(type "text/javascript; charset=utf-8")
  elseif(f MATCHES "\\.css$")
    set(type "text/css; charset=utf-8")
  elseif(f MATCHES "\\.svg$")
    set(type "image/svg+xml")
  else()
    set(type "application/octet-stream")
  endif()
  string(APPEND arrays "const unsigned char k_${id}[] = {${hex}};\n")
  string(APPEND rows "    {\"${f}\", \"${type}\", k_${id}, sizeof k_${id}},\n")
endforeach()
file(WRITE "${OUT}.new" "// Made by the build from handset/web (embed.cmake); not edited by hand.\n"
  "#include \"serveassets.h\"\n\nnamespace handset {\nnamespace {\n${arrays}}  // namespace\n\n"
  "const WebAsset kWebAssets[] = {\n${rows}};\n"
  "const size_t kWebAssetCount = sizeof kWebAssets / sizeof kWebAssets[0];\n\n}  // namespace handset\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
