# Script mode helper for velnarod_embed_files(): writes a C++ source that
# defines velnarod::embedded::findFile().
set(body "")
set(table "")
set(index 0)
foreach(f IN LISTS FILES)
    file(READ ${BASE_DIR}/${f} hex HEX)
    string(LENGTH "${hex}" hex_len)
    math(EXPR size "${hex_len} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND body "const unsigned char file${index}[] = {${bytes} 0x00};\n")
    string(APPEND table "    {\"${f}\", file${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT} "// Generated at build time; do not edit.\n"
    "#include \"embedded_files.h\"\n\n"
    "#include <array>\n#include <cstddef>\n\n"
    "namespace velnarod::embedded {\nnamespace {\n"
    "${body}\n"
    "struct Entry {\n    std::string_view path;\n    const unsigned char* data;\n    std::size_t size;\n};\n\n"
    "const Entry entries[] = {\n${table}};\n"
    "} // namespace\n\n"
    "std::optional<std::string_view> findFile(std::string_view path) {\n"
    "    for (const Entry& e : entries) {\n"
    "        if (e.path == path) {\n"
    "            return std::string_view(reinterpret_cast<const char*>(e.data), e.size);\n"
    "        }\n"
    "    }\n"
    "    return std::nullopt;\n"
    "}\n\n"
    "} // namespace velnarod::embedded\n")
