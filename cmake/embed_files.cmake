# Writes a C++ source that holds files as byte arrays, run at build time:
#   cmake -DOUTPUT=out.cpp -DHEADER=dir/assets.h -DNAMESPACE=ns
#         -DFILES="a.html,b.js" -DNAMES="/a.html,/b.js" -DTYPES="text/html,text/javascript"
#         -P embed_files.cmake
# (lists separated by commas, which pass through a build tool unharmed).
# The source defines `const EmbeddedFile kEmbeddedFiles[]` and
# `kEmbeddedFileCount` (declared in HEADER): for each file its name, its
# media type and its bytes.
foreach(list FILES NAMES TYPES)
  string(REPLACE "," ";" ${list} "${${list}}")
endforeach()
list(LENGTH FILES count)
set(body "// Generated from the page's sources at build time; edit those instead.\n")
string(APPEND body "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n\nnamespace {\n")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET FILES ${i} file)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND body "const unsigned char file${i}[${size} + 1] = {\n${bytes}0};\n")
endforeach()
string(APPEND body "\n}  // namespace\n\nconst EmbeddedFile kEmbeddedFiles[] = {\n")
foreach(i RANGE ${last})
  list(GET NAMES ${i} name)
  list(GET TYPES ${i} type)
  list(GET FILES ${i} file)
  file(SIZE ${file} size)
  string(APPEND body "    {\"${name}\", \"${type}\", {reinterpret_cast<const char*>(file${i}), ${size}}},\n")
endforeach()
string(APPEND body "};\nconst size_t kEmbeddedFileCount = ${count};\n\n}  // namespace ${NAMESPACE}\n")
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
