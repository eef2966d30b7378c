# The updater's HTTP reply reading; its source is built into the target so
# that the core-only build has it too.
kobre_fuzzer(fuzz_upfetchreply ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_upfetchreply.cpp
             CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_upfetchreply)
target_sources(fuzz_upfetchreply PRIVATE ${PROJECT_SOURCE_DIR}/support/upfetch/HttpReply.cpp)
