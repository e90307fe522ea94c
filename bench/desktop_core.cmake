# The core on the desktop backend beside bare WebKitGTK views: sleeping, waking and adding services, the page channel and
# the page script, the key hook and find, a page's large download. Each needs a display (xvfb-run); none is run by ctest.
if(TARGET ombrix_platform_gtk AND TARGET ombrix_chrome)
  foreach(name service_sleep_bench service_add_bench page_channel_bench find_keys_bench page_download_bench)
    ombrix_bench(${name} PAIRED SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp
                 DEPS ombrix_commands ombrix_services ombrix_bridge ombrix_shell ombrix_chrome ombrix_platform_gtk)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    # Service views load the page channel's module from a folder beside the program, as the program's own do.
    add_dependencies(${name} ombrix-page-channel)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/ombrix-page-channel
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:ombrix-page-channel> ${CMAKE_CURRENT_BINARY_DIR}/ombrix-page-channel/)
  endforeach()
  # Adding a service is timed to its first painted frame, as the start-up benchmark times the chrome's.
  target_sources(service_add_bench PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/gtk/floor/one_colour.cpp)
endif()
