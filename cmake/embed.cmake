# Data files compiled into the program, so that nothing is looked up on disk at run time.
#
#   ombrix_embed(<target> <function> <file>)
#
# Adds to <target> a generated source that defines `std::string_view ombrix::embedded::<function>()`,
# answering the bytes of <file>. The source is rewritten whenever the file changes; users declare the
# function themselves.

set(OMBRIX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)

function(ombrix_embed target function file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${function}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DFUNCTION=${function} -P ${OMBRIX_EMBED_SCRIPT}
    DEPENDS ${file} ${OMBRIX_EMBED_SCRIPT}
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
