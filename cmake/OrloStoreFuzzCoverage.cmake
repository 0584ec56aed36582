# Fuzz builds: coverage feedback from the store's link code, the records it reads and the reading of the
# ask and wake answers, so that the fuzzers are guided by what the code does with its input. (Coverage on
# every file trips a clang 14 fault on some coroutines, so it is limited to these files.)
if(OVALIN_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    file(GLOB _orlo_fuzz_covered CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/src/store/*.cpp ${CMAKE_SOURCE_DIR}/src/records/*.cpp
        ${CMAKE_SOURCE_DIR}/src/store/conversation/*Reader.cpp
        ${CMAKE_SOURCE_DIR}/src/store/conversation/OrloJsonNumber.cpp
        ${CMAKE_SOURCE_DIR}/src/store/account/OrloCloudResponse.cpp
        ${CMAKE_SOURCE_DIR}/src/intents/OrloSiriBridge.cpp)
    set_source_files_properties(${_orlo_fuzz_covered} PROPERTIES COMPILE_OPTIONS "-fsanitize=fuzzer-no-link")
endif()
