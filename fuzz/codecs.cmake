# libFuzzer targets of our own codecs' readers, from the shared reader harness:
# fuzz_<name> reads files through g_format_<name>; its seeds are <name>/ of
# talmora_fuzz_seeds and talmora_codec_seeds.
foreach(format bmp ras led sgi pcx tga pnm ico krn)
  add_executable(fuzz_${format} ${CMAKE_CURRENT_LIST_DIR}/format_reader_fuzzer.cpp)
  target_compile_definitions(fuzz_${format} PRIVATE FUZZ_DESCRIPTOR=g_format_${format})
  target_compile_options(fuzz_${format} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${format} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${format} PRIVATE talmora_imaging)
  target_include_directories(fuzz_${format} PRIVATE ${CMAKE_SOURCE_DIR})
endforeach()
