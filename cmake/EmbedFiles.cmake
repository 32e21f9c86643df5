# velnarod_embed_files(<output.cpp> <base-dir> <file>...)
#
# Turns each file into a byte array in a generated source, addressed by its
# path relative to <base-dir> ("lang/en_US.json"). The files are read at
# build time, so the program needs nothing beside it at run time.
function(velnarod_embed_files output base_dir)
    set(files ${ARGN})
    set(abs_files)
    foreach(f IN LISTS files)
        list(APPEND abs_files ${base_dir}/${f})
    endforeach()
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND}
            -DOUTPUT=${output} -DBASE_DIR=${base_dir} "-DFILES=${files}"
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFilesScript.cmake
        DEPENDS ${abs_files} ${PROJECT_SOURCE_DIR}/cmake/EmbedFilesScript.cmake
        COMMENT "Embedding ${files}"
        VERBATIM)
endfunction()
