# One libFuzzer target per image reader, all from one harness: fuzz_<name> reads files
# through g_format_<name>. Its seeds are <name>/ of what talmora_fuzz_seeds writes.
# The readers that read the file again for its pixels (TALMORA_REREADING_READERS) also get
# fuzz_<name>_replaced, whose inputs hold the file at opening and the one that replaces it.
set(formats tiff jpeg png gif bmp ras led sgi pcx tga pnm ico krn)
foreach(reader ${TALMORA_REREADING_READERS})
  list(APPEND formats ${reader}_replaced)
endforeach()
foreach(format ${formats})
  string(REGEX REPLACE "_replaced$" "" reader ${format})
  add_executable(fuzz_${format} ${CMAKE_CURRENT_LIST_DIR}/format_reader_fuzzer.cpp)
  target_compile_definitions(fuzz_${format} PRIVATE FUZZ_DESCRIPTOR=g_format_${reader})
  if(NOT format STREQUAL reader)
    target_compile_definitions(fuzz_${format} PRIVATE FUZZ_REPLACED)
  endif()
  target_compile_options(fuzz_${format} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${format} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${format} PRIVATE talmora_imaging)
  target_include_directories(fuzz_${format} PRIVATE ${CMAKE_SOURCE_DIR})
endforeach()
