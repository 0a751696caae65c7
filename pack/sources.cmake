# The LZH encoding core's sources, for every build that links them. It stands on the format's
# own sources (lzh/sources.cmake, LZH_SOURCES): list those too.
set(PACK_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/blocks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/huffman_build.cpp
    ${CMAKE_CURRENT_LIST_DIR}/match.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pack.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parse_lazy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parse_optimal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window.cpp)
