# The import from Ferdium: an area of its own beside the backups in this folder, so that each builds and
# tests alone; the backups' area leaves these files out (EXCLUDE "^ferdium").
ombrix_area(ferdium MATCHING "^ferdium" DEPS ombrix_state ombrix_base ombrix_platform)

include(${PROJECT_SOURCE_DIR}/cmake/embed.cmake)
ombrix_embed(ombrix_ferdium ferdium_json ${PROJECT_SOURCE_DIR}/resources/ferdium.json)

# The data-form test reads the catalogue text as the chrome does, for the keys the core does not read.
target_compile_definitions(ferdium_tests PRIVATE OMBRIX_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
