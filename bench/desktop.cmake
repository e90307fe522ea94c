# Start-up time and memory of the desktop program beside a bare WebKitGTK window on a tiny page of its own.
if(TARGET ombrix_desktop_program)
  set(start_marks ${PROJECT_SOURCE_DIR}/src/platform/gtk/floor/start_marks.cpp
                  ${PROJECT_SOURCE_DIR}/src/platform/gtk/floor/one_colour.cpp
                  ${PROJECT_SOURCE_DIR}/src/platform/gtk/floor/round_trips.cpp)
  add_executable(desktop_bench_program ${CMAKE_CURRENT_SOURCE_DIR}/desktop_bench_program.cpp ${start_marks})
  target_link_libraries(desktop_bench_program PRIVATE ombrix_desktop_program ombrix_platform_gtk)
  ombrix_flags(desktop_bench_program)

  # The floor is a WebKitGTK program of its own, so its source lives with the backend.
  add_executable(webkit_floor ${PROJECT_SOURCE_DIR}/src/platform/gtk/floor/webkit_floor.cpp ${start_marks})
  target_link_libraries(webkit_floor PRIVATE ombrix_chrome ombrix_platform_gtk)
  ombrix_flags(webkit_floor)

  ombrix_bench(desktop_bench PAIRED SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/desktop_bench.cpp DEPS ombrix_platform_gtk)
  target_compile_definitions(desktop_bench PRIVATE
    OMBRIX_BENCH_PROGRAM="$<TARGET_FILE:desktop_bench_program>"
    OMBRIX_WEBKIT_FLOOR="$<TARGET_FILE:webkit_floor>")
  add_dependencies(desktop_bench desktop_bench_program webkit_floor)
endif()

# A service view beside a bare WebKitGTK view: time to load-finished, and the processes that end with a view.
if(TARGET ombrix_platform_gtk)
  add_executable(service_view_bench ${CMAKE_CURRENT_SOURCE_DIR}/service_view_bench.cpp)
  target_link_libraries(service_view_bench PRIVATE ombrix_platform_gtk)
  ombrix_flags(service_view_bench)
endif()

# A service's popup beside a bare WebKitGTK related view: processes added and the engine's memory.
if(TARGET ombrix_platform_gtk)
  add_executable(popup_view_bench ${CMAKE_CURRENT_SOURCE_DIR}/popup_view_bench.cpp)
  find_package(X11 REQUIRED)
  target_link_libraries(popup_view_bench PRIVATE ombrix_platform_gtk X11::Xtst X11::X11)
  ombrix_flags(popup_view_bench)
endif()
