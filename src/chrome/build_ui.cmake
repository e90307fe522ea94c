# cmake -DUI_DIR=<ui> -DUI_DIST=<output folder> -DNPM=<npm> -P build_ui.cmake
#
# Installs the chrome's npm packages when the lock file is newer than the last install (the same stamp as
# scripts/install-deps), then builds the chrome into UI_DIST.

set(stamp ${UI_DIR}/node_modules/.install-stamp)
if(NOT EXISTS ${stamp} OR ${UI_DIR}/package-lock.json IS_NEWER_THAN ${stamp})
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "npm ci failed in ${UI_DIR}")
  endif()
  file(TOUCH ${stamp})
endif()

execute_process(COMMAND ${NPM} run build -- --outDir ${UI_DIST} --emptyOutDir --logLevel warn
                WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the chrome's build failed")
endif()
