# Turns a file into a C++ source that returns its bytes, so a build (native or WebAssembly) can
# carry it without reading files at run time.
#   cmake -DINPUT=file -DOUTPUT=source.cpp -DHEADER=path/declaring.h -DFUNCTION=ns::name -P embed_bytes.cmake
# HEADER declares `std::span<const uint8_t> FUNCTION();`.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line_of_bytes)
string(REGEX REPLACE "(${line_of_bytes})" "\\1\n" bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp" "// Generated from ${input_name} by tools/cmake/embed_bytes.cmake.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace {\nconst uint8_t kEmbeddedBytes[] = {\n${bytes}};\n}  // namespace\n\n"
  "std::span<const uint8_t> ${FUNCTION}() { return kEmbeddedBytes; }\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
