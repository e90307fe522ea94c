# Read by cpack before it makes a package. A Debian package of a build made for another kind of install would
# hold a program that stages its own updates beside the package manager's.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_OMBRIX_BUNDLE STREQUAL "deb")
  message(WARNING "This build was configured with OMBRIX_BUNDLE=${CPACK_OMBRIX_BUNDLE}: the packaged program "
                  "fetches its own updates. Configure with -DOMBRIX_BUNDLE=deb for a package whose updates come "
                  "from the package manager.")
endif()
