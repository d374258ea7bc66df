# The image readers (lower-case format names) that open their file again to read its
# pixels, so that a file replaced while it is open reaches them. Each gets a fuzz target
# fed a file and its replacement (fuzz/), whose seed pairs talmora_fuzz_seeds writes (tools/).
set(TALMORA_REREADING_READERS tiff jpeg png)
