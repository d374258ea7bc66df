# The whole frame loop on the sample video with every switch on; needs an X display.
add_executable(bench_frame_loop ${CMAKE_CURRENT_LIST_DIR}/bench_frame_loop.cpp)
target_link_libraries(bench_frame_loop PRIVATE talmora_app benchmark::benchmark)
target_include_directories(bench_frame_loop PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(bench_frame_loop PRIVATE TALMORA_SAMPLE_VIDEO="${CMAKE_BINARY_DIR}/sample/markers.avi")
add_dependencies(bench_frame_loop sample_video)
