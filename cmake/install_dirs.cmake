# Where `cmake --install` and the Debian package put the desktop program: the program in bin/, its page-channel
# module in lib/<triplet>/ombrix/, its desktop entry, icons and AppStream data in share/. The program finds
# its module from its own place, so these are the only statement of the layout.

# A build for a Debian package installs under /usr unless a prefix was given.
if(OMBRIX_BUNDLE STREQUAL "deb" AND CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install path prefix" FORCE)
endif()
# The multiarch folder under every prefix, not only /usr, so that one layout holds wherever it is installed.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE)
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)

set(OMBRIX_INSTALL_MODULEDIR "${CMAKE_INSTALL_LIBDIR}/ombrix")
file(RELATIVE_PATH OMBRIX_INSTALLED_PAGE_CHANNEL "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_FULL_LIBDIR}/ombrix")
